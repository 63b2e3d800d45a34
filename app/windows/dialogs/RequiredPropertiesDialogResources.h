// Resource numbers of the required-properties dialog, shared by its template
// and its code.
#pragma once

#define IDD_REQUIRED_PROPERTIES 445
#define IDC_REQUIRED_FIELD_NOTE 1217
