/*
 * Lists the text record's fields, with their help texts, for the reflection table; only `data`
 * holds displayed texts.
 */
#include "app/text_data.hpp"

namespace tavo {

void TextData::describe(Describer<TextData>& describer) {
    describer.TAVO_FIELD(Bdate, "carried through; the template engine does not read it")
        .TAVO_FIELD(Bmonth, "carried through; the template engine does not read it")
        .TAVO_FIELD(data, "the texts, one per slot in slot order");
}

}  // namespace tavo
