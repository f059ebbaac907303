// startup.h - what the program sets up before its dialog: the locale.
#pragma once

// Takes the locale from the environment (LANG, LC_ALL, LC_MESSAGES), so that the toolkit's
// own dialogs, the file choosers among them, speak the operator's language. The program's own
// texts are what they are in any locale; numbers keep the C locale's form. After the toolkit
// has started, on its thread. False when the environment names a locale the system lacks
// (the program then goes on in the C locale).
bool UseEnvironmentLocale();
