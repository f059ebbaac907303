// resource_tables.h - the console's resources on wx: the builder that turns a dialog template
// of the core into controls, the dialog font and the application icon.
#pragma once

#include <wx/icon.h>
#include <wx/string.h>

#include "dialog_templates.h"

class wxWindow;

// Sets the dialog font (it decides the dialog-unit scale), sizes the dialog and creates its
// controls in template order, which is the tab order.
void BuildDialog(wxWindow* pDlg, const DlgTemplate& tmpl);

// The font every dialog of the program uses.
wxFont DialogFont();

// Icon resource nId at the given edge length in pixels; an invalid icon when there is none.
wxIcon LoadResIcon(int nId, int nEdge = 32);
