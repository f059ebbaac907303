// startup.cpp - the locale at start-up.
#include "startup.h"

#include <wx/intl.h>
#include <wx/uilocale.h>

#include <clocale>

bool UseEnvironmentLocale() {
    // The toolkit keeps GTK from setting the locale itself; without this the program stays
    // in the C locale and every GTK dialog in English.
    const bool bUsed = wxUILocale::UseDefault();
    // Our own texts format numbers themselves: the same in every locale.
    std::setlocale(LC_NUMERIC, "C");
    return bUsed;
}
