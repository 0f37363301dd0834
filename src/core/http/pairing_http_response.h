#pragma once

#include "core/utils/json_file.h"

namespace kestrelink {

// What every route of the local API answers: a status and a JSON object, written compact.
struct PairingHttpResponse {
    int statusCode = 200;
    Json body = Json::object();

    static PairingHttpResponse error(int statusCode, const char *code)
    {
        return {statusCode, Json{{"success", false}, {"error", code}}};
    }
};

} // namespace kestrelink
