// The user's language as the layer's texts choose it.
#pragma once

namespace winapi {

// Whether the user's message locale (LC_ALL, LC_MESSAGES, LANG, the first one set) is Japanese;
// the layer's texts are English otherwise.
bool userPrefersJapanese();

}  // namespace winapi
