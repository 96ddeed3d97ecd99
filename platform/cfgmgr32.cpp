// cfgmgr32.dll: the walk of the device tree.

#include "platform/internal.h"
#include "platform/modules.h"

#include <algorithm>
#include <cstring>

namespace platform
{
namespace
{

using namespace detail;

// *pdnDevInst is zeroed before any other check, so it reads 0 on every failure except a null
// pointer.
CONFIGRET WINAPI CM_Locate_DevNodeA_(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags)
{
    NoteCall(ModuleCfgMgr);
    if (!pdnDevInst)
        return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    // Only the three lowest flag bits are accepted; any other bit fails before the tree is
    // touched.
    if (ulFlags & ~0x7u)
        return CR_INVALID_FLAG;
    // The tree is rebuilt under the lock before any lookup.
    ScanRealDevices();
    CLock Lock;
    RebuildTree();
    // A null or empty ID gives the root node.
    if (!pDeviceID || !*pDeviceID)
    {
        *pdnDevInst = RootNode;
        return CR_SUCCESS;
    }
    // IDs longer than MAX_DEVICE_ID_LEN fail before any lookup.
    if (std::strlen(pDeviceID) > MAX_DEVICE_ID_LEN)
        return CR_INVALID_DEVICE_ID;
    // An ID that maps to a node still fails when that node is not in the rebuilt tree.
    const DEVINST Node = NodeOf(pDeviceID);
    if (!Node || !InTree(Node))
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = Node;
    return CR_SUCCESS;
}

enum class ERelative
{
    Child,
    Sibling,
    Parent
};

// Shared by CM_Get_Child, CM_Get_Sibling and CM_Get_Parent. Any flag fails, and an unknown handle
// gives a different error than a known one that is missing from the tree.
CONFIGRET Relative(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags, ERelative Which)
{
    if (!pdnDevInst)
        return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    if (ulFlags != 0)
        return CR_INVALID_FLAG;
    CLock Lock;
    RebuildTree();
    if (!KnownNode(dnDevInst))
        return CR_INVALID_DEVNODE;
    if (!InTree(dnDevInst))
        return CR_NO_SUCH_DEVNODE;
    if (Which == ERelative::Parent)
    {
        if (dnDevInst == RootNode)
            return CR_NO_SUCH_DEVNODE;
        *pdnDevInst = ParentInTree(dnDevInst);
        return CR_SUCCESS;
    }
    if (Which == ERelative::Child)
    {
        const auto& Children = ChildrenInTree(dnDevInst);
        if (Children.empty())
            return CR_NO_SUCH_DEVNODE;
        *pdnDevInst = Children.front();
        return CR_SUCCESS;
    }
    // Sibling: the entry that follows dnDevInst in its parent's child list. With children A, B, C,
    // the sibling of B is C, while C and the root have none.
    if (dnDevInst == RootNode)
        return CR_NO_SUCH_DEVNODE;
    const auto& Siblings = ChildrenInTree(ParentInTree(dnDevInst));
    // Finding no entry at all also counts as having no sibling.
    auto It = std::find(Siblings.begin(), Siblings.end(), dnDevInst);
    if (It == Siblings.end() || ++It == Siblings.end())
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = *It;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Child_(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
{
    NoteCall(ModuleCfgMgr);
    return Relative(pdnDevInst, dnDevInst, ulFlags, ERelative::Child);
}

CONFIGRET WINAPI CM_Get_Sibling_(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
{
    NoteCall(ModuleCfgMgr);
    return Relative(pdnDevInst, dnDevInst, ulFlags, ERelative::Sibling);
}

CONFIGRET WINAPI CM_Get_Parent_(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
{
    NoteCall(ModuleCfgMgr);
    return Relative(pdnDevInst, dnDevInst, ulFlags, ERelative::Parent);
}

} // namespace

namespace detail
{

std::vector<CEntryPoint> CfgMgrEntryPoints()
{
    // Typed as callers call them: a definition of another type would be called through the
    // wrong function type.
    return {{"CM_Locate_DevNodeA", Proc<PFN_CM_Locate_DevNodeA>(&CM_Locate_DevNodeA_)},
            {"CM_Get_Child", Proc<PFN_CM_Get_Relative>(&CM_Get_Child_)},
            {"CM_Get_Sibling", Proc<PFN_CM_Get_Relative>(&CM_Get_Sibling_)},
            {"CM_Get_Parent", Proc<PFN_CM_Get_Relative>(&CM_Get_Parent_)}};
}

} // namespace detail
} // namespace platform
