// Editable texts: the host's texts in every label of every slot, the state record, the
// aspect-ratio reload; and interface labels switched between languages.
#include <gtest/gtest.h>

#include "app/export_controller.hpp"
#include "template/select_text.hpp"
#include "template/set_language.hpp"
#include "tests/template/blank_scene.hpp"

namespace tavo {
namespace {

using testing::BlankScene;

// A template whose slots carry `plain` plain labels and `rich` rich labels each, every label
// showing "authored" until texts are applied.
struct SlotShape {
    // An empty pair of braces means one plain and one rich label, so {{}, {}} is a template of two
    // slots with two labels each.
    int plain = 1;
    int rich = 1;
};

// The labels are made as children of the template's own object, so destroying that object takes
// them along. Slot i gets the text "placeholder i", which shows later whether a text came from the
// template or from the host.
ParticleData& make_template(BlankScene& scene, const std::vector<SlotShape>& slots) {
    ParticleData& shown = scene.component<ParticleData>("Template");
    for (std::size_t i = 0; i < slots.size(); ++i) {
        UserTextList slot;
        slot._PlaceHolder = "placeholder " + std::to_string(i);
        for (int p = 0; p < slots[i].plain; ++p) {
            Text& label = scene.component<Text>("Text", &shown.game_object());
            label.text = "authored";
            slot._Text.push_back(Ref<Component>(&label));
        }
        for (int r = 0; r < slots[i].rich; ++r) {
            RichText& label = scene.component<RichText>("Rich", &shown.game_object());
            label.text = "authored";
            slot._TextMeshPro.push_back(Ref<Component>(&label));
        }
        shown.EditableText.push_back(slot);
    }
    return shown;
}

// Every label of every slot, slot by slot, plain labels first.
std::vector<std::vector<std::string>> label_texts(const ParticleData& shown) {
    std::vector<std::vector<std::string>> texts;
    for (const UserTextList& slot : shown.EditableText) {
        // The reference into texts stays good because the row is filled before the next
        // emplace_back can move the storage.
        std::vector<std::string>& row = texts.emplace_back();
        for (const Ref<Component>& label : slot._Text) {
            // The cast is unchecked. It holds because make_template puts Text labels alone into
            // _Text and RichText labels alone into _TextMeshPro.
            row.push_back(static_cast<Text*>(label.get())->text);
        }
        for (const Ref<Component>& label : slot._TextMeshPro) {
            row.push_back(static_cast<RichText*>(label.get())->text);
        }
    }
    return texts;
}

// Builds the host's record from bare lists: entry i of the first list is meant for slot i. The
// dates stay empty.
EditableTextData edited(std::vector<std::string> slot_texts, std::vector<std::string> titles = {}) {
    EditableTextData record;
    record._myTextData_particle.data = std::move(slot_texts);
    record._myTextData_Title.data = std::move(titles);
    return record;
}

// A scene with a SelectText whose preview hooks are replaced by a flag and a counter. The hooks
// capture this, so the scene must stay where it was built.
struct TextScene : BlankScene {
    TextScene() {
        select = &component<SelectText>("SelectText");
        select->preview.is_paused = [this] { return paused; };
        // Just counts. It changes neither the flag nor the time scale, so a time scale that is
        // back at 1 after LoadText was set by SelectText itself.
        select->preview.resume = [this] { ++resumed; };
    }
    // Sets both signs of a paused preview, the flag that the is_paused hook reports and the
    // engine's stopped time, so a test can see whether each part of resuming took place.
    void pause() {
        paused = true;
        system.engine().set_time_scale(0);
    }
    float time_scale() { return system.engine().time().time_scale; }
    SelectText* select;
    bool paused = false;
    int resumed = 0;
};

using Labels = std::vector<std::vector<std::string>>;

// Compares text lists of zero to three entries with a template of two slots. A list that is too
// short fills the slots it reaches and then counts as an error, while spare entries do no harm.
TEST(SelectText, TextListsOfEveryLengthAgainstTwoSlots) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        Labels labels;
        bool resumes;
        bool logged;
    };
    // With one text for two slots, A goes into both labels of slot 0, slot 1 keeps its authored
    // labels, the error is logged and the preview stays paused. With three texts, C reaches no
    // label but is still kept in the state. The empty list is a case of its own: no label changes,
    // nothing is logged and the preview resumes.
    const Case cases[] = {
        {"empty list", {}, {{"authored", "authored"}, {"authored", "authored"}}, true, false},
        {"one short", {"A"}, {{"A", "A"}, {"authored", "authored"}}, false, true},
        {"one each", {"A", "B"}, {{"A", "A"}, {"B", "B"}}, true, false},
        {"one extra", {"A", "B", "C"}, {{"A", "A"}, {"B", "B"}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new scene, since the log, the resume counter and the state would
        // otherwise carry over from the case before.
        TextScene scene;
        ParticleData& shown = make_template(scene, {{}, {}});
        // Set beforehand so that the last check can show LoadText clears it, even in the case that
        // logs an error.
        scene.select->IsCanvasChange = true;
        scene.pause();
        scene.select->LoadText(edited(c.texts, {"title"}), false);
        EXPECT_EQ(label_texts(shown), c.labels);
        EXPECT_EQ(scene.state()._myTextData_particle.data, c.texts);
        EXPECT_TRUE(scene.state()._myTextData_Title.data.empty()) << "titles are not taken";
        EXPECT_EQ(scene.resumed, c.resumes ? 1 : 0);
        // The time scale is 0 after pause, so 1 means it was restored and 0 means the failed load
        // left time stopped.
        EXPECT_EQ(scene.time_scale(), c.resumes ? 1 : 0);
        EXPECT_EQ(scene.system.logged("Error In Load Text === "), c.logged);
        EXPECT_FALSE(scene.select->IsCanvasChange) << "cleared in every case";
    }
}

TEST(SelectText, EveryLabelOfASlotShowsItsEntry) {
    TextScene scene;
    // The slots have three, two and one labels, split unevenly between plain and rich, so code
    // that took the label's index for the text's index would show wrong letters.
    ParticleData& shown = make_template(scene, {{2, 1}, {0, 2}, {1, 0}});
    scene.select->LoadText(edited({"A", "B", "C"}), false);
    EXPECT_EQ(label_texts(shown), (Labels{{"A", "A", "A"}, {"B", "B"}, {"C"}}));
    // pause was not called, so the is_paused hook answers false and resume must not be called.
    EXPECT_EQ(scene.resumed, 0) << "a playing preview is left alone";
}

// The record is stored although there is nothing to show it in, so the texts are not lost when the
// template is missing. The load still counts as failed: the error is logged and the preview is not
// resumed, but IsCanvasChange is cleared.
TEST(SelectText, WithoutATemplateTheTextsAreKeptAndTheErrorLogged) {
    TextScene scene;
    scene.select->IsCanvasChange = true;
    scene.pause();
    scene.select->LoadText(edited({"A"}), false);
    EXPECT_EQ(scene.state()._myTextData_particle.data, std::vector<std::string>{"A"});
    EXPECT_TRUE(scene.system.logged("Error In Load Text === "));
    EXPECT_EQ(scene.resumed, 0);
    EXPECT_FALSE(scene.select->IsCanvasChange);
}

TEST(SelectText, EditTextMessageAppliesTheHostsRecord) {
    TextScene scene;
    ParticleData& shown = make_template(scene, {{}, {}});
    // Goes in by object and method name, as the host's messages do, and the labels are checked
    // after the next step. The title record leaves out its dates, which reading allows.
    scene.system.send("SelectText", "EditText",
                      R"({"_myTextData_particle":{"Bdate":"","Bmonth":"","data":["Hi","Yo"]},)"
                      R"("_myTextData_Title":{"data":[]}})");
    scene.step();
    EXPECT_EQ(label_texts(shown), (Labels{{"Hi", "Hi"}, {"Yo", "Yo"}}));
}

// A text that cannot be read must fail before anything is touched. That differs from a failed
// LoadText, which has already stored the texts and clears IsCanvasChange: here the labels, the
// state, that flag and the pause all stay as they were.
TEST(SelectText, BadEditTextChangesNothing) {
    const char* bad[] = {
        "",
        "not json",
        R"({"_myTextData_particle":)",
        R"(["A","B"])",
        R"({"_myTextData_particle":5})",
        R"({"_myTextData_particle":{"data":[1,2]}})",
        R"({"_myTextData_particle":{"data":"A"}})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        TextScene scene;
        ParticleData& shown = make_template(scene, {{}, {}});
        // A known value in the state, so that both overwriting and clearing it would be noticed.
        scene.state()._myTextData_particle.data = {"before"};
        scene.select->IsCanvasChange = true;
        scene.pause();
        scene.system.send("SelectText", "EditText", text);
        scene.step();
        EXPECT_TRUE(scene.system.logged("SelectText.EditText failed"));
        EXPECT_EQ(label_texts(shown), (Labels{{"authored", "authored"}, {"authored", "authored"}}));
        EXPECT_EQ(scene.state()._myTextData_particle.data, std::vector<std::string>{"before"});
        EXPECT_TRUE(scene.select->IsCanvasChange);
        EXPECT_EQ(scene.resumed, 0);
    }
}

// With IsCanvasChange unset, a loaded template counts as new: the old edit is replaced by the
// placeholders, and the list takes the template's length, three here where one entry was stored.
// The labels themselves keep their authored texts.
TEST(SelectText, ALoadedTemplateStartsFromItsPlaceholders) {
    TextScene scene;
    scene.state()._myTextData_particle.data = {"old"};
    ParticleData& shown = make_template(scene, {{}, {}, {}});
    scene.select->OnTemplateLoaded(shown);
    EXPECT_EQ(scene.state()._myTextData_particle.data,
              (std::vector<std::string>{"placeholder 0", "placeholder 1", "placeholder 2"}));
    EXPECT_EQ(label_texts(shown)[0], (std::vector<std::string>{"authored", "authored"}));
}

TEST(SelectText, AnAspectRatioChangeKeepsTheEditedTexts) {
    TextScene scene;
    ParticleData& first = make_template(scene, {{}, {}});
    scene.select->LoadText(edited({"Mine", "Ours"}), false);
    scene.state()._myTextData_Title.data = {"Title"};

    // The preview reloads the template in another variant: the old instance goes, a fresh one
    // with its authored labels comes.
    scene.select->IsCanvasChange = true;
    // The reference first is dead from here on and must not be used again. Destroying at once also
    // makes sure the old template is gone before its successor is made.
    scene.system.engine().destroy_immediate(first.game_object());
    // The new variant has three labels in its first slot where the old one had two, so the texts
    // have to be applied to the new labels slot by slot.
    ParticleData& second = make_template(scene, {{2, 1}, {}});
    scene.select->OnTemplateLoaded(second);

    EXPECT_EQ(label_texts(second), (Labels{{"Mine", "Mine", "Mine"}, {"Ours", "Ours"}}));
    EXPECT_EQ(scene.state()._myTextData_particle.data, (std::vector<std::string>{"Mine", "Ours"}));
    // Cleared once the texts are back, so a template loaded later starts from its placeholders
    // again.
    EXPECT_FALSE(scene.select->IsCanvasChange);
}

// ---- languages ----------------------------------------------------------------------------

Language translations(const std::string& suffix) {
    Language language;
    language.English = "Save" + suffix;
    language.Telugu = "te" + suffix;
    language.Tamil = "ta" + suffix;
    language.Malayalam = "ml" + suffix;
    language.Kannada = "kn" + suffix;
    language.Hindi = "hi" + suffix;
    language.Gujarati = "gu" + suffix;
    language.Marathi = "mr" + suffix;
    language.Punjabi = "pa" + suffix;
    language.Arabic = "ar" + suffix;
    return language;
}

struct LanguageScene : BlankScene {
    LanguageScene() { languages = &component<SetLanguage>("SetLanguage"); }
    // Puts the LanguageInput on the label's own object and sets its fields before the caller steps
    // the scene, so they are in place when the input starts. The label shows "start" until a
    // language is applied.
    LanguageInput& input(const std::string& suffix, bool at_run_time) {
        Text& label = component<Text>("Label" + suffix);
        label.text = "start";
        LanguageInput& made = *label.game_object().add_component<LanguageInput>();
        made._LanguageInput = translations(suffix);
        made._Text = label;
        made._SetAtRunTime = at_run_time;
        return made;
    }
    SetLanguage* languages;
};

// Names must match exactly. A different case, a trailing space, an unknown language and an empty
// text leave the label at "start".
TEST(Languages, EachNameShowsItsTranslationAndOtherTextsNothing) {
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"English", "Save1"}, {"Telugu", "te1"},   {"Tamil", "ta1"},     {"Malayalam", "ml1"},
        {"Kannada", "kn1"},   {"Hindi", "hi1"},    {"Gujarati", "gu1"},  {"Marathi", "mr1"},
        {"Punjabi", "pa1"},   {"Arabic", "ar1"},   {"english", "start"}, {"HINDI", "start"},
        {"Hindi ", "start"},  {"French", "start"}, {"", "start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageScene scene;
        LanguageInput& input = scene.input("1", true);
        // This step lets the input start and register itself; the one after send gives the message
        // its turn.
        scene.step();
        scene.system.send("SetLanguage", "ChangeLanguage", c.name);
        scene.step();
        EXPECT_EQ(input._Text->text, c.shown);
    }
}

// Three inputs are made, and the middle one is not marked for run time. The list must then hold
// the first and third in that order, and a language change must pass over the second although it
// has a Tamil text too.
TEST(Languages, OnlyRunTimeInputsRegisterInTheOrderTheyStart) {
    LanguageScene scene;
    LanguageInput& first = scene.input("1", true);
    LanguageInput& fixed = scene.input("2", false);
    LanguageInput& second = scene.input("3", true);
    scene.step();
    ASSERT_EQ(scene.languages->_InputList.size(), 2u);
    EXPECT_EQ(scene.languages->_InputList[0].get(), &first);
    EXPECT_EQ(scene.languages->_InputList[1].get(), &second);
    // Called directly and not sent as a message, so the labels can be checked without another
    // step.
    scene.languages->ChangeLanguage("Tamil");
    EXPECT_EQ(first._Text->text, "ta1");
    EXPECT_EQ(fixed._Text->text, "start");
    EXPECT_EQ(second._Text->text, "ta3");
}

}  // namespace
}  // namespace tavo
