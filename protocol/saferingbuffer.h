#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <array>
#include <cstdint>

// A fixed ring of N items between one producer thread and one consumer thread. The mutex is
// held only inside the operations. Slots are reused in place, so an item type with a heap
// buffer (a report) keeps its allocation from one pass to the next.
template <typename T, uint16_t N>
class CSafeRingbuffer
{
    static_assert(N > 0, "a ring needs at least one slot");

public:
    CSafeRingbuffer() = default;
    CSafeRingbuffer(const CSafeRingbuffer&) = delete;
    CSafeRingbuffer& operator=(const CSafeRingbuffer&) = delete;
    virtual ~CSafeRingbuffer() = default;

    // True when the item was stored without loss. A full ring either discards the new item or
    // overwrites the oldest one, as set by SetDropNewWhenFull; both report false.
    bool Push(const T& Item)
    {
        QMutexLocker Lock(&m_Mutex);
        const bool Stored = PushLocked(Item);
        // Woken after unlocking, so that the consumer does not wake into a held mutex.
        Lock.unlock();
        m_NotEmpty.wakeAll();
        return Stored;
    }

    // Takes the oldest item, waiting up to Timeout ms for one (0: do not wait).
    bool Pop(T& Out, int Timeout)
    {
        QMutexLocker Lock(&m_Mutex);
        if (!PopLocked(Out, Timeout))
            return false;
        Lock.unlock();
        m_NotFull.wakeAll();
        return true;
    }

    // Forgets every held item; the slots keep their bytes and nobody is woken.
    void Clear()
    {
        QMutexLocker Lock(&m_Mutex);
        m_Count = 0;
        m_WriteIndex = 0;
        m_ReadIndex = 0;
    }

    void SetDropNewWhenFull(bool DropNewWhenFull)
    {
        QMutexLocker Lock(&m_Mutex);
        m_DropNewWhenFull = DropNewWhenFull;
    }

    // Read-only views of the bookkeeping, for diagnostics and tests.
    uint16_t GetCount() const { return Locked(m_Count); }
    uint16_t GetReadIndex() const { return Locked(m_ReadIndex); }
    uint16_t GetWriteIndex() const { return Locked(m_WriteIndex); }
    uint16_t GetHighWaterMark() const { return Locked(m_HighWaterMark); }

private:
    bool PushLocked(const T& Item)
    {
        bool Stored = false;
        if (m_Count < N)
        {
            m_Items[m_WriteIndex] = Item;
            m_WriteIndex = Next(m_WriteIndex);
            ++m_Count;
            if (m_Count > m_HighWaterMark)
                m_HighWaterMark = m_Count;
            Stored = true;
        }
        else if (!m_DropNewWhenFull)
        {
            m_Items[m_WriteIndex] = Item;
            m_WriteIndex = Next(m_WriteIndex);
            m_ReadIndex = m_WriteIndex;
        }
        return Stored;
    }

    bool PopLocked(T& Out, int Timeout)
    {
        if (m_Count == 0)
        {
            if (Timeout == 0)
                return false;
            const QDeadlineTimer Deadline(Timeout);
            while (m_Count == 0)
            {
                if (!m_NotEmpty.wait(&m_Mutex, Deadline) && m_Count == 0)
                    return false;
            }
        }
        Out = m_Items[m_ReadIndex];
        m_ReadIndex = Next(m_ReadIndex);
        --m_Count;
        if (m_Count == 0)
        {
            m_ReadIndex = 0;
            m_WriteIndex = 0;
        }
        return true;
    }

    static uint16_t Next(uint16_t Index) { return Index + 1 == N ? 0 : Index + 1; }

    uint16_t Locked(const uint16_t& Field) const
    {
        QMutexLocker Lock(&m_Mutex);
        return Field;
    }

    std::array<T, N> m_Items{};
    uint16_t m_Count = 0;
    uint16_t m_WriteIndex = 0;
    uint16_t m_ReadIndex = 0;
    uint16_t m_HighWaterMark = 0;
    bool m_DropNewWhenFull = true;
    mutable QMutex m_Mutex;
    QWaitCondition m_NotEmpty;
    QWaitCondition m_NotFull;
};
