#include "result_code_names.h"

#include "result_codes.h"

namespace prninfo::cli {

namespace {

struct ResultCodeText {
    int32_t code;
    const char* name;
    const char* meaning;
};

const ResultCodeText kTexts[] = {
    {RC_SUCCESS, "RC_SUCCESS", "completed"},
    {RC_ERR_UNKNOWN, "RC_ERR_UNKNOWN",
     "unknown failure (also: a flag query got no usable answer, or the port offers no name)"},
    {RC_ERR_PARAMETER, "RC_ERR_PARAMETER", "invalid parameter, or a text too long for its buffer"},
    {RC_ERR_COMMAND, "RC_ERR_COMMAND", "the command could not be built or parsed"},
    {RC_ERR_NOT_SUPPORTED, "RC_ERR_NOT_SUPPORTED", "command not supported by the library"},
    {RC_ERR_INTERNAL_8, "RC_ERR_INTERNAL_8", "internal status 8"},
    {RC_ERR_RESPONSE, "RC_ERR_RESPONSE", "the device's answer was not of the expected form"},
    {RC_ERR_PORT_DEVICE, "RC_ERR_PORT_DEVICE", "the port reported a device error"},
    {RC_ERR_PORT_BUSY, "RC_ERR_PORT_BUSY", "the port stayed busy through every retry"},
    {RC_ERR_NO_RESPONSE, "RC_ERR_NO_RESPONSE", "the device did not answer"},
    {RC_ERR_PORT_OFFLINE, "RC_ERR_PORT_OFFLINE", "the link is down or the device is offline"},
    {RC_ERR_PORT_IO, "RC_ERR_PORT_IO", "input/output error on the link"},
    {RC_ERR_MEMORY, "RC_ERR_MEMORY", "out of memory"},
    {RC_ERR_INTERNAL_7, "RC_ERR_INTERNAL_7", "internal status 7"},
    {RC_ERR_BUFFER_SIZE, "RC_ERR_BUFFER_SIZE", "the buffer is too small for the answer"},
    {RC_ERR_INTERNAL_5, "RC_ERR_INTERNAL_5", "internal status 5"},
};

const ResultCodeText* Find(int32_t code) {
    for (const ResultCodeText& text : kTexts) {
        if (text.code == code) return &text;
    }
    return nullptr;
}

}  // namespace

const char* ResultCodeName(int32_t code) {
    const ResultCodeText* text = Find(code);
    return text != nullptr ? text->name : "RC_UNKNOWN_CODE";
}

const char* ResultCodeMeaning(int32_t code) {
    const ResultCodeText* text = Find(code);
    return text != nullptr ? text->meaning : "a code the library does not define";
}

}  // namespace prninfo::cli
