#pragma once
// Body of a routine whose own issue has not landed yet: logs the routine's name once per
// machine and lets the caller go on with the neutral result.
#define NOT_BUILT_YET() (m.note_not_built(__PRETTY_FUNCTION__))
