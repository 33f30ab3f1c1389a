// SPDX-License-Identifier: GPL-3.0-or-later
// What the parts of the template builder share among themselves; not for use outside it.
#ifndef TRAXIS_PLATFORM_DLGTEMPLATE_PARTS_H
#define TRAXIS_PLATFORM_DLGTEMPLATE_PARTS_H

#include "platform/dlgtemplate.h"

class QWidget;

namespace dlgtemplate_parts {

// The property every built control carries its template id in.
inline constexpr const char *kIdProperty = "dlgControlId";

// Builds one control of a template as a child of `host`, at its place in units `u`.
QWidget *CreateControl(const DlgControl &c, const DialogUnits &u, QWidget *host);

} // namespace dlgtemplate_parts

#endif
