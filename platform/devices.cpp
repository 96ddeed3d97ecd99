// The device registry and the device tree.

#include "platform/internal.h"
#include "platform/testswitches.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <strings.h>
#include <tuple>
#include <unordered_map>

namespace platform
{
namespace detail
{

namespace
{

// Kept in ListedBefore order by RegisterDevice and holds real and non-real devices alike;
// AllDevices and FindDevicePath leave out the real ones while RealDevicesEnabled is false.
CLasting<std::vector<std::shared_ptr<CDevice>>> g_DevicesStore;
std::vector<std::shared_ptr<CDevice>>& g_Devices = g_DevicesStore.Value;
// Counter behind NextSequence; its first value is 1, and ListedBefore uses it as the last
// tie-breaker.
long long g_Sequence = 0;

// Node numbers stay the same for the life of the process: a key always gets its number back.
struct CNode
{
    std::string Key;
    DEVINST Parent;
};
// Starts with the root's entry (empty key, parent 0), so the root is DEVINST 1 and 0 is never a
// node, which is why NodeOf and ParentInTree use 0 for "none".
CLasting<std::vector<CNode>> g_NodesStore{std::vector<CNode>{{"", 0}}};
std::vector<CNode>& g_Nodes = g_NodesStore.Value; // DEVINST n is g_Nodes[n - 1]; 1 is the root
CLasting<std::unordered_map<std::string, DEVINST>> g_NodeByKeyStore{
    std::unordered_map<std::string, DEVINST>{{"", 1}}};
std::unordered_map<std::string, DEVINST>& g_NodeByKey = g_NodeByKeyStore.Value;

// The current tree, rebuilt from the present devices when something changed.
bool g_TreeDirty = true;
CLasting<std::map<DEVINST, std::vector<DEVINST>>> g_ChildrenStore;
std::map<DEVINST, std::vector<DEVINST>>& g_Children = g_ChildrenStore.Value;
CLasting<std::map<DEVINST, DEVINST>> g_ParentInTreeStore;
std::map<DEVINST, DEVINST>& g_ParentInTree = g_ParentInTreeStore.Value;

// A new key is appended and numbered by the new size: with only the root present, a first key gets
// 2. A known key returns its stored number and ignores Parent, so a node keeps the parent it was
// first created under.
DEVINST NodeFor(const std::string& Key, DEVINST Parent)
{
    auto It = g_NodeByKey.find(Key);
    if (It != g_NodeByKey.end())
        return It->second;
    g_Nodes.push_back({Key, Parent});
    const DEVINST Node = static_cast<DEVINST>(g_Nodes.size());
    g_NodeByKey.emplace(Key, Node);
    return Node;
}

// "usb10" after "usb9": digit runs compare by value.
std::string NaturalKey(const std::string& Name)
{
    std::string Key;
    for (std::size_t i = 0; i < Name.size();)
    {
        if (std::isdigit(static_cast<unsigned char>(Name[i])))
        {
            std::size_t j = i;
            while (j < Name.size() && std::isdigit(static_cast<unsigned char>(Name[j])))
                ++j;
            std::string Digits = Name.substr(i, j - i);
            // Each digit run is left-padded with zeros to 20 characters, so "usb9" becomes "usb"
            // plus 19 zeros and "9", and "usb10" becomes "usb" plus 18 zeros and "10", which sorts
            // after it as a plain string. Runs of 20 or more digits are kept as they are.
            Key += std::string(Digits.size() < 20 ? 20 - Digits.size() : 0, '0') + Digits;
            i = j;
        }
        else
        {
            Key += Name[i++];
        }
    }
    return Key;
}

} // namespace

// Walks the chain from the root and numbers each step's key on the way. The result is the last
// step's node, or RootNode for an empty chain.
DEVINST ChainNode(const CDevice& Device)
{
    DEVINST Parent = RootNode;
    for (const auto& Step : Device.m_Chain)
        Parent = NodeFor(Step.Key, Parent);
    return Parent;
}

// Builds both maps from the present devices that AllDevices lists. A node reached by several
// chains gets its tree parent and its entry among its siblings from the first device in listing
// order.
void RebuildTree()
{
    if (!g_TreeDirty)
        return;
    using COrder = std::tuple<int, long long, long long, std::string, DEVINST>;
    std::map<DEVINST, std::set<COrder>> Sorted;
    g_ParentInTree.clear();
    for (const auto& pDevice : AllDevices())
    {
        if (!pDevice->m_Present)
            continue;
        DEVINST Parent = RootNode;
        for (const auto& Step : pDevice->m_Chain)
        {
            const DEVINST Node = NodeFor(Step.Key, Parent);
            // Only the first visit records the node, so a later chain through the same node does
            // not list it twice under its parent.
            if (!g_ParentInTree.count(Node))
            {
                g_ParentInTree[Node] = Parent;
                Sorted[Parent].insert(
                    COrder(Step.Group, Step.A, Step.B, NaturalKey(Step.Name), Node));
            }
            Parent = Node;
        }
    }
    // Each set yields siblings by group, A, B and natural name; the node number breaks any
    // remaining tie.
    g_Children.clear();
    for (const auto& Entry : Sorted)
        for (const auto& Order : Entry.second)
            g_Children[Entry.first].push_back(std::get<4>(Order));
    g_TreeDirty = false;
}

// Reads the maps of the last RebuildTree and does not rebuild them itself.
bool InTree(DEVINST Node)
{
    return Node == RootNode || g_ParentInTree.count(Node) != 0;
}

// True for every number ever handed out, present or not, because g_Nodes only grows.
bool KnownNode(DEVINST Node)
{
    return Node >= 1 && Node <= g_Nodes.size();
}

DEVINST ParentInTree(DEVINST Node)
{
    auto It = g_ParentInTree.find(Node);
    return It == g_ParentInTree.end() ? 0 : It->second;
}

// A node without children gets the shared empty vector. A returned reference into g_Children lasts
// only until the next rebuild clears the map.
const std::vector<DEVINST>& ChildrenInTree(DEVINST Node)
{
    static const CLasting<std::vector<DEVINST>> None;
    auto It = g_Children.find(Node);
    return It == g_Children.end() ? None.Value : It->second;
}

long long NextSequence()
{
    return ++g_Sequence;
}

namespace
{
bool ListedBefore(const std::shared_ptr<CDevice>& pA, const std::shared_ptr<CDevice>& pB)
{
    return std::tie(pA->m_ListingGroup, pA->m_ListingOrder, pA->m_Sequence)
           < std::tie(pB->m_ListingGroup, pB->m_ListingOrder, pB->m_Sequence);
}
} // namespace

// upper_bound places the new device after any that compare equal, so ties keep their registration
// order.
void RegisterDevice(const std::shared_ptr<CDevice>& pDevice)
{
    // Kept in listing order (fixed before registering): every listing takes them as they are,
    // and a presence check lists them all.
    g_Devices.insert(std::upper_bound(g_Devices.begin(), g_Devices.end(), pDevice, ListedBefore),
                     pDevice);
    // Numbers the chain's keys now, so NodeOf finds them before any rebuild.
    ChainNode(*pDevice);
    g_TreeDirty = true;
}

// DeviceGone runs first, so the open files are failed and marked dead while the device is still
// listed. The files keep their own pointer to the device.
void UnregisterDevice(const std::shared_ptr<CDevice>& pDevice)
{
    DeviceGone(*pDevice);
    g_Devices.erase(std::remove(g_Devices.begin(), g_Devices.end(), pDevice), g_Devices.end());
    g_TreeDirty = true;
}

void TreeChanged()
{
    g_TreeDirty = true;
}

DEVINST NodeOf(const std::string& Key)
{
    auto It = g_NodeByKey.find(Key);
    return It == g_NodeByKey.end() ? 0 : It->second;
}

// A copy in listing order, taken so callers can unregister devices while walking it.
std::vector<std::shared_ptr<CDevice>> AllDevices()
{
    std::vector<std::shared_ptr<CDevice>> List;
    const bool Real = RealDevicesEnabled();
    List.reserve(g_Devices.size());
    for (const auto& pDevice : g_Devices)
        if (Real || !pDevice->m_Real)
            List.push_back(pDevice);
    return List;
}

// The comparison ignores case, and the first match in listing order wins.
std::shared_ptr<CDevice> FindDevicePath(const std::string& Path)
{
    const bool Real = RealDevicesEnabled();
    for (const auto& pDevice : g_Devices)
        if ((Real || !pDevice->m_Real) && strcasecmp(pDevice->m_Path.c_str(), Path.c_str()) == 0)
            return pDevice;
    return nullptr;
}

// Counts real devices going from present to absent; the hidraw scan compares it with its stamp to
// tell whether its last listing still holds.
unsigned long long g_RealGoneCount = 0;

// Repeat calls neither dirty the tree nor count again, but they do fail the files' pending
// operations again. Clearing m_Input drops reports that were buffered but not yet read.
void DeviceGone(CDevice& Device)
{
    if (Device.m_Present)
        g_TreeDirty = true;
    if (Device.m_Present && Device.m_Real)
        ++g_RealGoneCount;
    Device.m_Present = false;
    for (CFile* pFile : Device.m_Files)
    {
        pFile->m_Dead = true;
        pFile->m_Input.clear();
        FailPending(*pFile, ERROR_DEVICE_NOT_CONNECTED);
    }
}

// Passes pThread on to FailPending for every file of every listed device, and takes the lock
// itself.
void CancelThreadIo(const CThreadState* pThread)
{
    CLock Lock;
    for (const auto& pDevice : g_Devices)
        for (CFile* pFile : pDevice->m_Files)
            FailPending(*pFile, ERROR_OPERATION_ABORTED, pThread);
}

} // namespace detail
} // namespace platform
