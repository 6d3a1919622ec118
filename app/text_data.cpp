#include "app/text_data.hpp"

namespace tavo {

void TextData::describe(Describer<TextData>& describer) {
    describer
        .field("Bdate", &TextData::Bdate, "carried through; the template engine does not read it")
        .field("Bmonth", &TextData::Bmonth, "carried through; the template engine does not read it")
        .field("data", &TextData::data, "the texts, one per slot in slot order");
}

}  // namespace tavo
