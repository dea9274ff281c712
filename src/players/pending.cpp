// Least bodies of player and order services that built modules call before their own module
// exists. The module that builds the real service deletes its entry here.
