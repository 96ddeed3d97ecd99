#pragma once

// The form and the panels are laid out for 8-point "Arial" at 96 dpi; a desktop's default font
// (9 or 12 points under Qt 5 on Linux) cuts their captions. Call once the application object
// exists and before any window is built.
void ApplyApplicationLook();
