#pragma once

// Registers the generated resource bundles (":/text/iconInfo.txt", the player, badge and
// emoticon pictures, the table sounds). They live in a static library, so the linker keeps them
// only when something calls this; safe to call any number of times.
void qvlInitResources();
