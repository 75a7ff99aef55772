#pragma once
// Candidates for the panel's tests: a text and nothing else.
#include "core/candidate.h"

namespace tavo::fe::test {

inline Candidate plain(const char* text) {
    Candidate c;
    c.text = text;
    return c;
}

}  // namespace tavo::fe::test
