#pragma once
// All the stateless text, number and date helpers at once, for code that uses several; each
// concern has its own header, which new code includes instead.

// The standard headers it has always brought along, which its includers may rely on.
#include <chrono>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/dates.h"
#include "text/numbers.h"
#include "text/resources.h"
#include "text/strings.h"
#include "text/text_files.h"
