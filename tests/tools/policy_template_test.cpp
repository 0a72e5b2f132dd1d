// The administrative template (tools/install/policy): well-formed XML, and
// it writes exactly the values, keys and types the agent reads from the
// policy key, within the lengths the agent reads. Every text and
// presentation it names exists in the English resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <msxml2.h>

#include <set>
#include <string>
#include <tuple>

#include "core/constants.h"
#include "support/files.h"
#include "support/text.h"

namespace {

// MSXML 3's document (MinGW's import libraries lack these two).
const CLSID kDomDocument30 = {0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
// Passed to CoCreateInstance so the pointer returned is an IXMLDOMDocument2, which offers
// setProperty and selectNodes.
const IID kXmlDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Binds the prefix p to the policy definitions namespace; every XPath below writes p: before
// element names, since unprefixed names would not match the template's namespaced elements.
const wchar_t kNamespaces[] = L"xmlns:p='http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions'";

// A registry value a policy writes: key, value name, type.
using PolicyValue = std::tuple<std::wstring, std::wstring, DWORD>;

// A parsed XML document, or the parser's reason why not.
class XmlDocument {
public:
    // Loads synchronously, so load returns only once parsing is done, and without validation, so
    // only well-formedness is judged. On failure error_ holds "line N: reason" and the XPath
    // properties are never set.
    explicit XmlDocument(const std::wstring& path)
    {
        if (FAILED(CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kXmlDomDocument2,
                                    reinterpret_cast<void**>(&document_)))) {
            error_ = L"no XML parser";
            return;
        }
        document_->put_async(VARIANT_FALSE);
        document_->put_validateOnParse(VARIANT_FALSE);
        VARIANT file;
        VariantInit(&file);
        file.vt = VT_BSTR;
        file.bstrVal = SysAllocString(path.c_str());
        VARIANT_BOOL loaded = VARIANT_FALSE;
        // The HRESULT is not checked; loaded stays VARIANT_FALSE unless the file parsed.
        document_->load(file, &loaded);
        VariantClear(&file);
        if (loaded != VARIANT_TRUE) {
            IXMLDOMParseError* parseError = nullptr;
            BSTR reason = nullptr;
            long line = 0;
            if (SUCCEEDED(document_->get_parseError(&parseError)) && parseError != nullptr) {
                parseError->get_reason(&reason);
                parseError->get_line(&line);
                parseError->Release();
            }
            error_ = L"line " + std::to_wstring(line) + L": " + (reason ? reason : L"not loaded");
            SysFreeString(reason);
            return;
        }
        // MSXML 3 defaults to its older pattern language; XPath is needed for the union and
        // predicates used in the tests.
        SetProperty(L"SelectionLanguage", L"XPath");
        SetProperty(L"SelectionNamespaces", kNamespaces);
    }
    // Releases only a created document; each document is a local of a test body, so it is gone
    // before TearDown calls CoUninitialize.
    ~XmlDocument()
    {
        if (document_ != nullptr)
            document_->Release();
    }
    // Empty exactly when the document was created and loaded.
    const std::wstring& Error() const { return error_; }
    IXMLDOMDocument2* Get() const { return document_; }

private:
    // The value travels as a BSTR variant; VariantClear frees that string and the name is freed
    // separately.
    void SetProperty(const wchar_t* name, const wchar_t* value)
    {
        BSTR bstrName = SysAllocString(name);
        VARIANT variant;
        VariantInit(&variant);
        variant.vt = VT_BSTR;
        variant.bstrVal = SysAllocString(value);
        document_->setProperty(bstrName, variant);
        VariantClear(&variant);
        SysFreeString(bstrName);
    }

    IXMLDOMDocument2* document_ = nullptr;
    std::wstring error_;
};

// Calls visit for every node the XPath expression selects under node.
template <typename Visit>
void ForEach(IXMLDOMNode* node, const wchar_t* xpath, Visit visit)
{
    BSTR query = SysAllocString(xpath);
    IXMLDOMNodeList* list = nullptr;
    if (SUCCEEDED(node->selectNodes(query, &list)) && list != nullptr) {
        IXMLDOMNode* item = nullptr;
        // nextNode returns S_FALSE with a null item at the end; each item is released right after
        // visit, so a visit must not keep the pointer.
        while (list->nextNode(&item) == S_OK && item != nullptr) {
            visit(item);
            item->Release();
        }
        list->Release();
    }
    SysFreeString(query);
}

// The attribute's text, or "" when the node has none.
std::wstring Attribute(IXMLDOMNode* node, const wchar_t* name)
{
    // Gives "" for a node that is not an element (an attribute node, say), for an absent
    // attribute, where getAttribute yields S_FALSE, and for a value that is not a string.
    std::wstring text;
    IXMLDOMElement* element = nullptr;
    if (FAILED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element))))
        return text;
    BSTR bstrName = SysAllocString(name);
    VARIANT value;
    VariantInit(&value);
    if (element->getAttribute(bstrName, &value) == S_OK && value.vt == VT_BSTR)
        text = value.bstrVal;
    VariantClear(&value);
    SysFreeString(bstrName);
    element->Release();
    return text;
}

// The base name drops the prefix, so an element written p:text gives "text".
std::wstring NodeName(IXMLDOMNode* node)
{
    BSTR name = nullptr;
    node->get_baseName(&name);
    std::wstring text = name ? name : L"";
    SysFreeString(name);
    return text;
}

bool HasNode(IXMLDOMNode* node, const wchar_t* xpath)
{
    bool found = false;
    ForEach(node, xpath, [&](IXMLDOMNode*) { found = true; });
    return found;
}

// The type of the value an element writes; REG_NONE for one this template
// should not use.
DWORD ElementType(IXMLDOMNode* element)
{
    // An enum writes strings when an item's value holds a string element and DWORDs otherwise.
    // Kinds such as boolean or list give REG_NONE, which the read set never holds, so such an
    // element always fails the comparison below.
    std::wstring kind = NodeName(element);
    if (kind == L"text")
        return Attribute(element, L"expandable") == L"true" ? REG_EXPAND_SZ : REG_SZ;
    if (kind == L"decimal")
        return REG_DWORD;
    if (kind == L"enum")
        return HasNode(element, L"p:item/p:value/p:string") ? REG_SZ : REG_DWORD;
    return REG_NONE;
}

// The "$(string.X)" and "$(presentation.X)" references of the template.
std::wstring Reference(const std::wstring& text, const std::wstring& kind)
{
    // Example: "$(string.LogName)" with kind "string": the nine-character prefix "$(string."
    // matches and the trailing ')' is dropped, giving "LogName". Text of another kind, or without
    // the closing parenthesis, gives "".
    std::wstring prefix = L"$(" + kind + L".";
    if (text.compare(0, prefix.size(), prefix) != 0 || text.back() != L')')
        return L"";
    return text.substr(prefix.size(), text.size() - prefix.size() - 1);
}

class PolicyTemplateTest : public testing::Test {
protected:
    // COM is initialised on the test's thread for each test, since the parser is an in-process COM
    // object; TearDown balances it.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
    std::wstring TemplatePath() const { return BinDir() + L"\\policy\\orsanto.admx"; }
    std::wstring ResourcesPath() const { return BinDir() + L"\\policy\\en-US\\orsanto.adml"; }
};

}  // namespace

TEST_F(PolicyTemplateTest, WritesExactlyTheValuesTheAgentReads)
{
    XmlDocument admx(TemplatePath());
    ASSERT_TRUE(admx.Error().empty()) << Utf8(admx.Error());

    std::set<PolicyValue> written;
    std::set<std::wstring> tooLong;
    // Collects a key, value name and type for every value any policy writes, through its on/off
    // values or through its elements.
    ForEach(admx.Get(), L"/p:policyDefinitions/p:policies/p:policy", [&](IXMLDOMNode* policy) {
        EXPECT_EQ(L"Machine", Attribute(policy, L"class")) << "settings of the machine, not of a user";
        std::wstring key = Attribute(policy, L"key");
        std::wstring valueName = Attribute(policy, L"valueName");
        if (!valueName.empty()) {  // an on/off policy: enabledValue and disabledValue
            EXPECT_TRUE(HasNode(policy, L"p:enabledValue/p:decimal")) << Utf8(valueName);
            EXPECT_TRUE(HasNode(policy, L"p:disabledValue/p:decimal")) << Utf8(valueName);
            written.insert({key, valueName, REG_DWORD});
        }
        ForEach(policy, L"p:elements/*", [&](IXMLDOMNode* element) {
            std::wstring elementKey = Attribute(element, L"key");
            std::wstring name = Attribute(element, L"valueName");
            // An element without its own key writes under its policy's key.
            written.insert({elementKey.empty() ? key : elementKey, name, ElementType(element)});
            // The agent reads 260 characters with the terminator, a language 64;
            // a job folder is shorter than MAX_PATH.
            std::wstring maxLength = Attribute(element, L"maxLength");
            // A text element without maxLength may be any length, so it counts as too long just as
            // one whose maxLength exceeds the limit.
            size_t limit = name == kLanguageValue ? kLanguageNameChars - 1 : kPathChars - 1;
            if (NodeName(element) == L"text" && (maxLength.empty() || std::stoul(maxLength) > limit))
                tooLong.insert(name);
        });
    });

    // Spelled out from the agent's constants: what it reads from the policy key.
    const std::set<PolicyValue> read = {
        {kPolicyKeyPath, kLogValue, REG_DWORD},
        {kPolicyKeyPath, kMessageModeValue, REG_DWORD},
        {kPolicyKeyPath, kClientApplicationValue, REG_SZ},
        {kPolicyKeyPath, kTransferModeValue, REG_DWORD},
        {kPolicyKeyPath, kTargetWindowClassValue, REG_SZ},
        {kPolicyKeyPath, kTargetWindowTitleValue, REG_SZ},
        {kPolicyKeyPath, kClipboardFormatValue, REG_SZ},
        {kPolicyKeyPath, kMessageIdValue, REG_DWORD},
        {kPolicyKeyPath, kJobFolderValue, REG_SZ},
        {kPolicyDefaultsKeyPath, kLanguageValue, REG_SZ},
    };
    // Checked both ways: here a value the agent does not read, or reads with another type; below a
    // value it reads that no policy writes. Both are sets, so duplicates collapse.
    for (const PolicyValue& value : written)
        EXPECT_EQ(1u, read.count(value)) << "not read by the agent: " << Utf8(std::get<0>(value)) << " \""
                                         << Utf8(std::get<1>(value)) << "\" type " << std::get<2>(value);
    for (const PolicyValue& value : read)
        EXPECT_EQ(1u, written.count(value)) << "no policy for: " << Utf8(std::get<0>(value)) << " \""
                                            << Utf8(std::get<1>(value)) << "\" type " << std::get<2>(value);
    for (const std::wstring& name : tooLong)
        ADD_FAILURE() << "\"" << Utf8(name) << "\" may be longer than the agent reads";
}

TEST_F(PolicyTemplateTest, EveryTextAndPresentationItNamesExists)
{
    XmlDocument admx(TemplatePath());
    XmlDocument adml(ResourcesPath());
    ASSERT_TRUE(admx.Error().empty()) << Utf8(admx.Error());
    ASSERT_TRUE(adml.Error().empty()) << Utf8(adml.Error());

    std::set<std::wstring> strings, presentations;
    ForEach(adml.Get(), L"//p:stringTable/p:string",
            [&](IXMLDOMNode* node) { EXPECT_TRUE(strings.insert(Attribute(node, L"id")).second); });
    ForEach(adml.Get(), L"//p:presentationTable/p:presentation",
            [&](IXMLDOMNode* node) { EXPECT_TRUE(presentations.insert(Attribute(node, L"id")).second); });

    size_t references = 0;
    // The union selects each displayName, explainText and presentation attribute anywhere in the
    // template; an attribute node's text is its value.
    ForEach(admx.Get(), L"//@displayName | //@explainText | //@presentation", [&](IXMLDOMNode* node) {
        BSTR text = nullptr;
        node->get_text(&text);
        std::wstring value = text ? text : L"";
        SysFreeString(text);
        std::wstring string = Reference(value, L"string");
        std::wstring presentation = Reference(value, L"presentation");
        // An ASSERT inside the lambda returns only from the lambda, so a bad value ends this visit
        // and ForEach goes on with the next node.
        ASSERT_TRUE(!string.empty() || !presentation.empty()) << "not a reference: " << Utf8(value);
        if (!string.empty())
            EXPECT_EQ(1u, strings.count(string)) << "no text " << Utf8(string);
        else
            EXPECT_EQ(1u, presentations.count(presentation)) << "no presentation " << Utf8(presentation);
        ++references;
    });
    // A floor against the XPath matching nothing, as with a wrong namespace, which would let every
    // check above pass without looking at anything.
    EXPECT_GT(references, 20u);

    // Every element of a policy has its control in the presentation.
    ForEach(admx.Get(), L"//p:policy", [&](IXMLDOMNode* policy) {
        // A policy without a presentation gives "", and each of its elements is then looked up
        // under an empty id.
        std::wstring presentation = Reference(Attribute(policy, L"presentation"), L"presentation");
        ForEach(policy, L"p:elements/*", [&](IXMLDOMNode* element) {
            std::wstring xpath = L"//p:presentation[@id='" + presentation + L"']/*[@refId='"
                + Attribute(element, L"id") + L"']";
            EXPECT_TRUE(HasNode(adml.Get(), xpath.c_str())) << "no control for " << Utf8(Attribute(element, L"id"));
        });
    });
}

TEST_F(PolicyTemplateTest, AMalformedTemplateIsTold)
{
    std::wstring folder = MakeTestFolder(L"policy-malformed");
    std::wstring path = folder + L"\\broken.admx";
    // The policies element is never closed, so the document is not well-formed and loading must
    // fail.
    WriteFileBytes(path, "<?xml version=\"1.0\"?><policyDefinitions><policies></policyDefinitions>");
    XmlDocument broken(path);
    EXPECT_FALSE(broken.Error().empty());
}
