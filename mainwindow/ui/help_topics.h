#pragma once
// The help opener lives with the platform's Qt adapters, so the windows of
// every subsystem can open their topics.
#include "platform/qt/help_topics.h"
