/*
 * Defines the out-of-line virtual destructor; the class holds no state.
 */
#include "app/fixdeadkeysonlinux.h"

CFixDeadkeysOnLinux::~CFixDeadkeysOnLinux() = default;
