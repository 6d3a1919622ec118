#include "app/text_data.hpp"

namespace tavo {

void TextData::describe(Describer<TextData>& describer) {
    describer.field("Bdate", &TextData::Bdate)
        .field("Bmonth", &TextData::Bmonth)
        .field("data", &TextData::data);
}

}  // namespace tavo
