// The administrative template, made from core/settings_table.h.
#include "policy_template.h"

#include <windows.h>

#include "core/constants.h"
#include "core/settings_table.h"

namespace {

// The supportedOn id that every policy refers to. PolicyDefinitionsXml defines an entry under the
// same literal name and PolicyResourcesXml gives it its display text, so all three must stay
// equal.
constexpr wchar_t kSupported[] = L"SUPPORTED_Orsanto_3_4";

// Escapes only &, < and >, which is enough for text between tags. Quotes are left as they are, so
// the result suits element content and not attribute values. For example, "A & B<" becomes "A
// &amp; B&lt;".
std::wstring Escaped(const wchar_t* text)
{
    std::wstring out;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        switch (*c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        default: out += *c;
        }
    }
    return out;
}

// Goes through unsigned long, so the largest DWORD, 4294967295, prints as those ten digits with no
// sign.
std::wstring Number(DWORD n)
{
    return std::to_wstring(static_cast<unsigned long>(n));
}

// The policy's one element: the value it writes.
std::wstring Element(const SettingRow& row)
{
    // The id is the policy name. The presentation control's refId in Presentation must match it,
    // or the control binds to nothing.
    std::wstring head = std::wstring(L"id=\"") + row.policy + L"\" valueName=\"" + row.valueName + L"\"";
    // A number with no choices becomes a decimal over the whole DWORD range. A number with choices
    // becomes an enum. Policy only calls this for non-switch rows, so every other kind reaching
    // here is text, limited to maxChars and required unless mayBeEmpty.
    if (row.kind == kSettingNumber && row.choiceCount == 0)
        return L"        <decimal " + head + L" minValue=\"0\" maxValue=\"4294967295\" required=\"true\" />\n";
    if (row.kind == kSettingNumber) {
        std::wstring element = L"        <enum " + head + L" required=\"true\">\n";
        // Each item's display string is the choice's textId. PolicyResourcesXml writes the
        // matching string from the same choice.
        for (size_t i = 0; i < row.choiceCount; ++i)
            element += std::wstring(L"          <item displayName=\"$(string.") + row.choices[i].textId
                + L")\"><value><decimal value=\"" + Number(row.choices[i].value) + L"\" /></value></item>\n";
        return element + L"        </enum>\n";
    }
    return L"        <text " + head + L" maxLength=\"" + std::to_wstring(row.maxChars) + L"\""
        + (row.mayBeEmpty ? L"" : L" required=\"true\"") + L" />\n";
}

// A switch row writes its own valueName directly, 1 when enabled and 0 when disabled, and has no
// presentation. Every other row points to a presentation named after the policy and stores its
// value through the single element from Element. Both forms reference the strings name and
// name_Help.
std::wstring Policy(const SettingRow& row)
{
    std::wstring name = row.policy;
    std::wstring key = PolicyKeyPathOf(row);
    // Both policy forms share the category and supportedOn lines. row.category must name a
    // category declared in PolicyDefinitionsXml's header.
    std::wstring common = L"      <parentCategory ref=\"" + std::wstring(row.category) + L"\" />\n"
        + L"      <supportedOn ref=\"" + kSupported + L"\" />\n";
    if (row.kind == kSettingSwitch)
        return L"    <policy name=\"" + name + L"\" class=\"Machine\" displayName=\"$(string." + name
            + L")\" explainText=\"$(string." + name + L"_Help)\"\n            key=\"" + key + L"\" valueName=\""
            + row.valueName + L"\">\n" + common
            + L"      <enabledValue><decimal value=\"1\" /></enabledValue>\n"
            + L"      <disabledValue><decimal value=\"0\" /></disabledValue>\n    </policy>\n";
    return L"    <policy name=\"" + name + L"\" class=\"Machine\" displayName=\"$(string." + name
        + L")\"\n            explainText=\"$(string." + name + L"_Help)\" presentation=\"$(presentation." + name
        + L")\"\n            key=\"" + key + L"\">\n" + common + L"      <elements>\n" + Element(row)
        + L"      </elements>\n    </policy>\n";
}

// Only the text is escaped. The id is inserted as it stands.
std::wstring String(const wchar_t* id, const wchar_t* text)
{
    return std::wstring(L"      <string id=\"") + id + L"\">" + Escaped(text) + L"</string>\n";
}

// The drop-down list starts at the agent's own default, 0.
size_t DefaultItem(const SettingRow& row)
{
    for (size_t i = 0; i < row.choiceCount; ++i) {
        if (row.choices[i].value == 0)
            return i;
    }
    return 0;
}

// Rows with choices get a dropdown, plain numbers get a decimal box prefilled with row.suggested,
// and text rows get a text box. The control's refId is the policy name, matching the element id.
std::wstring Presentation(const SettingRow& row)
{
    std::wstring name = row.policy;
    std::wstring control;
    if (row.kind == kSettingNumber && row.choiceCount > 0)
        control = L"<dropdownList refId=\"" + name + L"\" defaultItem=\"" + std::to_wstring(DefaultItem(row)) + L"\">"
            + Escaped(row.label) + L"</dropdownList>";
    else if (row.kind == kSettingNumber)
        control = L"<decimalTextBox refId=\"" + name + L"\" defaultValue=\"" + Number(row.suggested) + L"\">"
            + Escaped(row.label) + L"</decimalTextBox>";
    else
        control = L"<textBox refId=\"" + name + L"\"><label>" + Escaped(row.label) + L"</label></textBox>";
    return L"      <presentation id=\"" + name + L"\">\n        " + control + L"\n      </presentation>\n";
}

// CREATE_ALWAYS replaces an existing file, and share mode 0 locks it while open. The result is
// false if the file cannot be opened, or if WriteFile fails or writes fewer bytes than given.
bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
        && written == bytes.size();
    CloseHandle(file);
    return ok;
}

}  // namespace

// The fixed header declares the namespace, the supportedOn entry and two categories, with Delivery
// nested under Orsanto. Policies follow, one per table row, in table order.
std::wstring PolicyDefinitionsXml()
{
    std::wstring xml =
        L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        L"<!-- Administrative template for the Orsanto virtual printer agent: the\n"
        L"     settings it reads from HKLM\\Software\\Policies\\Orsanto before\n"
        L"     HKLM\\Software\\Orsanto. Copy it with en-US\\orsanto.adml into\n"
        L"     PolicyDefinitions (or the central store). Made from\n"
        L"     core/settings_table.cpp by orsanto-policy-template: change the table. -->\n"
        L"<policyDefinitions xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\n"
        L"                   xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        L"                   revision=\"1.0\" schemaVersion=\"1.0\"\n"
        L"                   xmlns=\"http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions\">\n"
        L"  <policyNamespaces>\n"
        L"    <target prefix=\"orsanto\" namespace=\"Orsanto.Policies.Agent\" />\n"
        L"  </policyNamespaces>\n"
        L"  <resources minRequiredRevision=\"1.0\" />\n"
        L"  <supportedOn>\n"
        L"    <definitions>\n"
        L"      <definition name=\"SUPPORTED_Orsanto_3_4\" displayName=\"$(string.SUPPORTED_Orsanto_3_4)\" />\n"
        L"    </definitions>\n"
        L"  </supportedOn>\n"
        L"  <categories>\n"
        L"    <category name=\"Orsanto\" displayName=\"$(string.Orsanto)\" />\n"
        L"    <category name=\"Delivery\" displayName=\"$(string.Delivery)\">\n"
        L"      <parentCategory ref=\"Orsanto\" />\n"
        L"    </category>\n"
        L"  </categories>\n"
        L"  <policies>\n";
    for (const SettingRow& row : kSettingRows)
        xml += Policy(row);
    return xml + L"  </policies>\n</policyDefinitions>\n";
}

// Builds the string table and the presentation table in one pass over the rows. The fixed strings
// for the supportedOn id and the two categories come first.
std::wstring PolicyResourcesXml()
{
    std::wstring strings;
    std::wstring presentations;
    for (const SettingRow& row : kSettingRows) {
        // These ids, name and name_Help, are the ones Policy uses for displayName and explainText.
        strings += String(row.policy, row.displayName) + String((std::wstring(row.policy) + L"_Help").c_str(), row.explain);
        for (size_t i = 0; i < row.choiceCount; ++i)
            strings += String(row.choices[i].textId, row.choices[i].text);
        // Switch rows are skipped because Policy gives them no presentation reference.
        if (row.kind != kSettingSwitch)
            presentations += Presentation(row);
    }
    return L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           L"<!-- English texts of the Orsanto agent's administrative template (orsanto.admx),\n"
           L"     made from core/settings_table.cpp by orsanto-policy-template. -->\n"
           L"<policyDefinitionResources xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\n"
           L"                           xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
           L"                           revision=\"1.0\" schemaVersion=\"1.0\"\n"
           L"                           xmlns=\"http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions\">\n"
           L"  <displayName>Orsanto virtual printer agent</displayName>\n"
           L"  <description>Settings of the Orsanto virtual printer agent, pinned by policy.</description>\n"
           L"  <resources>\n"
           L"    <stringTable>\n"
        + String(kSupported, L"Orsanto virtual printer agent 3.4 and later")
        + String(L"Orsanto", L"Orsanto virtual printer") + String(L"Delivery", L"Delivery to the client application")
        + strings + L"    </stringTable>\n    <presentationTable>\n" + presentations
        + L"    </presentationTable>\n  </resources>\n</policyDefinitionResources>\n";
}

// The first call only measures the output, and the second fills it. Empty input or a failed
// conversion yields an empty string. No byte-order mark is added, and L"é" becomes two bytes.
std::string Utf8Bytes(const std::wstring& text)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

// The .adml is only written if the .admx succeeded. CreateFileW does not create folders, so folder
// and folder\en-US must already exist.
bool WritePolicyTemplate(const std::wstring& folder)
{
    return WriteBytes(folder + L"\\orsanto.admx", Utf8Bytes(PolicyDefinitionsXml()))
        && WriteBytes(folder + L"\\en-US\\orsanto.adml", Utf8Bytes(PolicyResourcesXml()));
}
