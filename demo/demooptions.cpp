#include "demo/demooptions.h"

#include "app/modeltable.h"

namespace
{
bool ParseByte(const QString& Text, int& Value)
{
    bool Ok = false;
    const int Parsed = Text.toInt(&Ok, 0); // base 0: "0x06" and "45" both read
    if (!Ok || Parsed < 0 || Parsed > 255)
        return false;
    Value = Parsed;
    return true;
}

bool ParseModel(const QString& Text, int& Code)
{
    for (int c = 0; c <= 255; ++c)
    {
        const model_facts_t* pModel = FindModel(static_cast<uint8_t>(c));
        if (pModel != nullptr && Text.compare(pModel->pName, Qt::CaseInsensitive) == 0)
        {
            Code = c;
            return true;
        }
    }
    // A bare code, also one the window does not know.
    return ParseByte(Text, Code);
}
} // namespace

bool ParseDemoOptions(const QStringList& Arguments, demo_options_t& Options, QString& Error)
{
    for (int i = 1; i < Arguments.size(); ++i)
    {
        const QString& Name = Arguments[i];
        if (Name == "--live")
            Options.live = true;
        if (Name == "-debug")
            Options.debug = true;
        if (Name != "--model" && Name != "--firmware" && Name != "--features" && Name != "--grab")
            continue;
        if (i + 1 >= Arguments.size())
        {
            Error = QString("%1 needs a value").arg(Name);
            return false;
        }
        const QString Value = Arguments[++i];
        if (Name == "--grab")
        {
            Options.grabFile = Value;
            continue;
        }
        const bool Ok = Name == "--model"      ? ParseModel(Value, Options.modelCode)
                        : Name == "--firmware" ? ParseByte(Value, Options.firmware)
                                               : ParseByte(Value, Options.features);
        if (!Ok)
        {
            Error = QString("%1: not a valid value: %2").arg(Name, Value);
            return false;
        }
    }
    return true;
}
