#pragma once

// The longest message the send box and the quick-send editor take: well beyond any message typed
// or pasted by hand.
inline constexpr int SendTextLimit = 4 * 1024 * 1024;
