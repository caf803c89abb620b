# SPDX-License-Identifier: Apache-2.0
# Writes OUTPUT: a C++ source holding the profile DIR/NAME.json of each of NAMES (comma-separated)
# as a string, so an installed binary needs no profile path.
set(entries "")
string(REPLACE "," ";" names "${NAMES}")
foreach(name IN LISTS names)
  file(READ "${DIR}/${name}.json" text)
  if(text MATCHES "\\)prninfo_profile\"")
    message(FATAL_ERROR "${DIR}/${name}.json holds the string delimiter")
  endif()
  string(APPEND entries "    {\"${name}\", R\"prninfo_profile(${text})prninfo_profile\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from simulator/profiles/ at build time.
#include \"profile.h\"

namespace prninfo::sim {
namespace {

struct BuiltinProfile {
    const char* name;
    const char* text;
};

const BuiltinProfile kBuiltinProfiles[] = {
${entries}};

}  // namespace

std::vector<std::string> BuiltinProfileNames() {
    std::vector<std::string> names;
    for (const BuiltinProfile& profile : kBuiltinProfiles) names.push_back(profile.name);
    return names;
}

const char* BuiltinProfileText(const std::string& name) {
    for (const BuiltinProfile& profile : kBuiltinProfiles)
        if (name == profile.name) return profile.text;
    return nullptr;
}

}  // namespace prninfo::sim
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
