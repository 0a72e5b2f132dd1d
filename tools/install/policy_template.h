// The administrative template (policy/orsanto.admx and its English texts,
// policy/en-US/orsanto.adml), made from the table of settings: one policy
// for every row. orsanto-policy-template writes them into the source tree;
// a test holds the files there against the table.
#pragma once

#include <string>

std::wstring PolicyDefinitionsXml();
std::wstring PolicyResourcesXml();

// Writes both, UTF-8, into folder (folder\orsanto.admx and
// folder\en-US\orsanto.adml); false when one cannot be written.
bool WritePolicyTemplate(const std::wstring& folder);

// The text as UTF-8 bytes, as written.
std::string Utf8Bytes(const std::wstring& text);
