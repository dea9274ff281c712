// Least bodies of editor services that built modules call before their own module exists.
// The module that builds the real service deletes its entry here.
#include "editor/editor.h"
#include "editor/editor_tools.h"
