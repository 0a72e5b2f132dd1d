// orsanto-policy-template: writes the administrative template made from the
// table of settings into a folder, for a developer who changed the table:
//   wine orsanto-policy-template.exe Z:\path\to\source\tools\install\policy
#include "console.h"
#include "policy_template.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return Fail(1, L"usage: orsanto-policy-template FOLDER (tools\\install\\policy of the source tree)");
    if (!WritePolicyTemplate(argv[1]))
        return Fail(1, L"cannot write orsanto.admx and en-US\\orsanto.adml in %ls", argv[1]);
    Note(L"written: %ls\\orsanto.admx, %ls\\en-US\\orsanto.adml", argv[1], argv[1]);
    return 0;
}
