// The CUPS mapping without a daemon.
#include "platform/winspool/cups/IppMapping.h"
#include <gtest/gtest.h>
