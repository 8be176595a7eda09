// Qt's own texts (the message boxes' buttons, the file dialog) in the
// language the program has chosen for its own.
#pragma once

namespace vzqt {

// Call once the application object exists and the language is chosen.
// Nothing changes for English or where Qt has no translation installed.
void UseQtTextsInChosenLanguage();

}  // namespace vzqt
