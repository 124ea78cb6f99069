#pragma once

// Registers the generated board pictures (":/res/<id>"). They live in a static library, so the
// linker keeps them only when something calls this; safe to call any number of times.
void bgInitPictures();
