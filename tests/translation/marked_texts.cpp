// Texts marked as the system marks them, for the tests of the catalogs
// made from a tree: never compiled, only read by xgettext.
#include "platform/translation.h"

void MarkedTexts(unsigned n) {
    plat::Tr("Finished !");
    plat::TrN("%u user point", "%u user points", n);
    plat::Tr("All %u user points will be lost.\nContinue ?");
    plat::Tr("%-5.1f%% of %s done");
    plat::TrC("button", "Open");
    plat::TrC("decimal separator", ".");
    static const char* const kTable[] = {N_("UPGRADE MODE"), N_("USER DATA MODE")};
    (void)kTable;
}
