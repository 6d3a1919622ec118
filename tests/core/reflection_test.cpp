// Reflection: field order when written, what reading does with missing, unknown and badly typed
// keys, and references inside an object tree.
#include "tests/core/core_fixture.hpp"

namespace tavo::test {
namespace {

// Has no type_name: describe() is enough for a struct that is used only as a field of another.
struct Inner {
    static void describe(Describer<Inner>& d) { d.field("depth", &Inner::depth); }
    int depth = 1;
};

// Fields are declared out of alphabetical order on purpose.
struct Record {
    static constexpr std::string_view type_name = "Test.Record";
    static void describe(Describer<Record>& d) {
        // The order of this chain is the order of the written keys, so moving or adding a field
        // changes the exact text expected in the first test below.
        d.field("zeta", &Record::zeta)
            .field("alpha", &Record::alpha)
            .field("middle", &Record::middle)
            .field("inner", &Record::inner)
            .field("list", &Record::list)
            .field("tint", &Record::tint);
    }
    // The defaults are mostly other than zero or empty, so a key left alone by the reader can be
    // told from one that was reset.
    std::string zeta = "z";
    int alpha = 7;
    double middle = 0.5;
    Inner inner;
    std::vector<int> list{1, 2};
    Color tint{1, 0, 0, 1};
};

TEST(Reflection, WrittenFieldsFollowDeclarationOrder) {
    Record record;
    std::vector<std::string> keys;
    // Kept in a local because items() only refers to the object it walks over. Called on the
    // temporary, it could leave the loop with a dangling reference.
    const Json written = to_json(record);
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "middle", "inner", "list", "tint"}));
    EXPECT_EQ(write_record(record),
              R"({"zeta":"z","alpha":7,"middle":0.5,"inner":{"depth":1},"list":[1,2],)"
              R"("tint":[1.0,0.0,0.0,1.0]})");
}

TEST(Reflection, WrittenRecordReadsBackEqual) {
    Record record;
    record.zeta = "changed";
    record.alpha = -3;
    record.inner.depth = 9;
    // Differs from the default {1, 2}, so this also shows that an empty list replaces what a fresh
    // record holds.
    record.list = {};
    // These fractions are exact in binary, so the colour can be compared for equality after its
    // trip through text.
    record.tint = {0.25f, 0.5f, 0.75f, 0.5f};
    std::optional<Record> read = parse_record<Record>(write_record(record));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->zeta, "changed");
    EXPECT_EQ(read->alpha, -3);
    EXPECT_EQ(read->inner.depth, 9);
    EXPECT_TRUE(read->list.empty());
    EXPECT_EQ(read->tint, record.tint);
}

struct ReadCase {
    std::string name;
    std::string text;
    bool ok;
    std::string error_fragment;                  // when not ok
    // The empty default lets failing cases leave it out. Calling an empty std::function throws, so
    // each case marked ok has to supply one.
    std::function<void(const Record&)> check{};  // when ok
};

// gtest finds this by argument lookup, so it must stay in the namespace of ReadCase. Failures then
// show the case's name instead of its raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RecordReading, FollowsThePayloadRules) {
    const ReadCase& c = GetParam();
    std::string error;
    std::optional<Record> record = parse_record<Record>(c.text, &error);
    // Has to be an ASSERT: the next lines dereference the record whenever the case is meant to
    // succeed.
    ASSERT_EQ(record.has_value(), c.ok) << error;
    if (c.ok) {
        c.check(*record);
    } else {
        EXPECT_NE(error.find(c.error_fragment), std::string::npos) << error;
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores. For the int field, 4.0 is taken as 4 while 2.5 is refused, and
// 4294967296 is 2 to the 32nd, too large for a 32-bit int. List errors give the position counted
// from zero, so "two" in [1, "two"] is reported as [1].
INSTANTIATE_TEST_SUITE_P(
    Core, RecordReading,
    ::testing::Values(
        ReadCase{"missing_keys_keep_defaults", R"({"alpha": 3})", true, "",
                 [](const Record& r) {
                     EXPECT_EQ(r.alpha, 3);
                     EXPECT_EQ(r.zeta, "z");
                     EXPECT_EQ(r.inner.depth, 1);
                     EXPECT_EQ(r.list, (std::vector<int>{1, 2}));
                 }},
        ReadCase{"unknown_keys_ignored", R"({"nope": [1], "zeta": "q", "inner": {"x": 1}})", true,
                 "",
                 [](const Record& r) {
                     EXPECT_EQ(r.zeta, "q");
                     // The unknown key "x" sits inside the nested object, so the rule holds below
                     // the top level too, and depth keeps its default.
                     EXPECT_EQ(r.inner.depth, 1);
                 }},
        ReadCase{"empty_object", "{}", true, "", [](const Record& r) { EXPECT_EQ(r.alpha, 7); }},
        ReadCase{"whole_number_with_fraction_part", R"({"alpha": 4.0})", true, "",
                 [](const Record& r) { EXPECT_EQ(r.alpha, 4); }},
        ReadCase{"colour_without_alpha", R"({"tint": [0, 1, 0]})", true, "",
                 [](const Record& r) {
                     // Three numbers are read as an opaque colour with alpha 1, whereas two
                     // numbers are an error, as "short_colour" shows.
                     EXPECT_EQ(r.tint, (Color{0, 1, 0, 1}));
                 }},
        ReadCase{"invalid_json", R"({"alpha": )", false, "parse"},
        ReadCase{"not_an_object", "[1, 2]", false, "object"},
        ReadCase{"wrong_type", R"({"zeta": 5})", false, "zeta"},
        ReadCase{"fraction", R"({"alpha": 2.5})", false, "alpha"},
        ReadCase{"out_of_range", R"({"alpha": 4294967296})", false, "alpha"},
        ReadCase{"nested_wrong_type", R"({"inner": {"depth": "deep"}})", false, "depth"},
        ReadCase{"list_element", R"({"list": [1, "two"]})", false, "[1]"},
        ReadCase{"short_colour", R"({"tint": [1, 0]})", false, "tint"}),
    [](const auto& info) { return info.param.name; });

TEST(Reflection, StrictReadingRejectsUnknownKeysAndKeepsTheRecordUntouched) {
    Record record;
    ReadContext context;
    // The last argument turns on strict reading. Without it, unknown keys are passed over, as the
    // "unknown_keys_ignored" case shows for parse_record.
    EXPECT_THROW(read_fields(record_type<Record>(), &record,
                             Json::parse(R"({"alpha": 1, "bogus": 2})"), context, true),
                 FieldError);
    // Still the default although "alpha" stands before "bogus" in the text: a refused read must
    // not leave some fields already set.
    EXPECT_EQ(record.alpha, 7);
    EXPECT_NO_THROW(
        read_fields(record_type<Record>(), &record, Json::parse(R"({"alpha": 1})"), context, true));
    EXPECT_EQ(record.alpha, 1);
}

// Type names carry a namespace; the short name also finds a type unless two namespaces share it.
// Shares field names with Record: "alpha" of the same type, "zeta" of another.
struct Copy {
    static void describe(Describer<Copy>& d) {
        // Named once, so the copy also runs through the reached members.
        d.TAVO_FIELD(alpha).TAVO_FIELD(zeta).TAVO_FIELD(list);
    }
    int alpha = 0;
    int zeta = 0;
    std::vector<int> list;
};

TEST(Reflection, AFieldCopiesIntoTheFieldOfTheSameTypeOnly) {
    Record source;
    source.alpha = 42;
    source.list = {3, 4, 5};
    Copy target;
    const TypeInfo& from = record_type<Record>();
    const TypeInfo& to = record_type<Copy>();
    // Covers a plain number and a list, so the copy is tried on a type that owns memory as well.
    for (const char* name : {"alpha", "list"}) {
        EXPECT_TRUE(copy_field(*from.field(name), &source, *to.field(name), &target)) << name;
    }
    // A string does not go into an int. The mismatch is told by the return value and leaves the
    // target's field at 0.
    EXPECT_FALSE(copy_field(*from.field("zeta"), &source, *to.field("zeta"), &target));
    EXPECT_EQ(target.alpha, 42);
    EXPECT_EQ(target.list, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(target.zeta, 0);
    // The source keeps its list, which shows that the value was copied and not moved out.
    EXPECT_EQ(source.list, (std::vector<int>{3, 4, 5}));
}

// The same stored table, written with each member's name once and the explicit way; the base's
// members (and its shared one) are reached through the derived type, and `class` is a name no
// member can have.
struct Counted {
    int count = 0;
    // A single value for the whole process: reading a record of either derived type overwrites it,
    // and it keeps that value after the test ends.
    static inline int total = 0;  // shared by every instance
};
struct NamedOnce : Counted {
    static void describe(Describer<NamedOnce>& d) {
        d.TAVO_FIELD(count, "how many", {0, 10}).TAVO_FIELD(label, "a label").TAVO_FIELD(tint);
        // The key here differs from the member's name, so this field uses the explicit form even
        // in the short version.
        d.field("class", &NamedOnce::kind).TAVO_SHARED_FIELD(total);
    }
    std::string label = "a";
    Color tint{0, 1, 0, 1};
    int kind = 2;
};
struct NamedTwice : Counted {
    static void describe(Describer<NamedTwice>& d) {
        // For an inherited member, &NamedTwice::count has the type int Counted::*. The cast makes
        // it a pointer to a member of the derived type, like the others in this chain.
        d.field("count", static_cast<int NamedTwice::*>(&NamedTwice::count), "how many", {0, 10})
            .field("label", &NamedTwice::label, "a label")
            .field("tint", &NamedTwice::tint)
            .field("class", &NamedTwice::kind)
            .shared_field("total", &NamedTwice::total);
    }
    std::string label = "a";
    Color tint{0, 1, 0, 1};
    int kind = 2;
};

TEST(Reflection, AFieldNamedOnceIsStoredAsTheExplicitFormStoresIt) {
    const TypeInfo& once = record_type<NamedOnce>();
    const TypeInfo& twice = record_type<NamedTwice>();
    // An ASSERT, as the loop uses one index for both lists and would run past the end of a shorter
    // one.
    ASSERT_EQ(once.fields.size(), twice.fields.size());
    for (std::size_t i = 0; i < once.fields.size(); ++i) {
        const FieldInfo& a = once.fields[i];
        const FieldInfo& b = twice.fields[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.description, b.description) << a.name;
        EXPECT_EQ(a.range.has_value(), b.range.has_value()) << a.name;
        // Compares what the two pointers point at, not the addresses.
        EXPECT_TRUE(*a.member_type == *b.member_type) << a.name;
    }
    ASSERT_TRUE(once.fields[0].range);
    EXPECT_EQ(once.fields[0].range->maximum, 10);

    // Laid out exactly as the writer does it, with the keys in declaration order, no spaces and
    // "1.0" for whole floats, because it is also compared with the written text below.
    const std::string payload =
        R"({"count":4,"label":"b","tint":[1.0,0.0,0.0,1.0],"class":5,"total":12})";
    std::optional<NamedOnce> read = parse_record<NamedOnce>(payload);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->count, 4);
    EXPECT_EQ(read->label, "b");
    EXPECT_EQ(read->kind, 5);
    // The shared field is read into the static member, so it is checked there and not on the
    // record.
    EXPECT_EQ(Counted::total, 12);
    EXPECT_EQ(write_record(*read), payload);
    // Parsing the second type sets the shared total again, but to the same 12, so it does not
    // matter which side is evaluated first.
    EXPECT_EQ(write_record(*read), write_record(*parse_record<NamedTwice>(payload)));

    std::string error;
    EXPECT_FALSE(parse_record<NamedOnce>(R"({"count":"four"})", &error));
    EXPECT_NE(error.find("field 'count'"), std::string::npos) << error;
}

TEST(Reflection, TypesAreFoundByFullOrUnambiguousShortName) {
    TypeRegistry registry;
    // Held by pointer so that each TypeInfo keeps its address while the vector grows. The lookups
    // below are checked against those addresses.
    std::vector<std::unique_ptr<TypeInfo>> types;
    for (std::string name : {"First.Shared", "Second.Shared", "First.Alone", "NoNamespace"}) {
        types.push_back(std::make_unique<TypeInfo>());
        types.back()->name = name;
        registry.add(*types.back());
    }
    struct Case {
        std::string query;
        const TypeInfo* expected;
    };
    // "Shared" fits two types and so finds none, while "Alone" fits one. "Third.Alone" finds
    // nothing: a query with a namespace is not cut down to its short name.
    for (const Case& c :
         {Case{"First.Shared", types[0].get()}, Case{"Second.Shared", types[1].get()},
          Case{"Shared", nullptr}, Case{"Alone", types[2].get()},
          Case{"First.Alone", types[2].get()}, Case{"NoNamespace", types[3].get()},
          Case{"Third.Alone", nullptr}, Case{"", nullptr}}) {
        EXPECT_EQ(registry.find(c.query), c.expected) << c.query;
    }
}

class TreeReferences : public CoreTest {};

TEST_F(TreeReferences, RefFieldsResolveToObjectsAndComponentsOfTheSameTree) {
    // The object "pointer" comes before the targets it names, so references have to be resolved
    // after the whole tree has been read. Ids are shared between objects and components: 3 is an
    // object and 4 is the component on it.
    engine_.register_scene("refs", Json::parse(R"({"objects": [
        {"name": "pointer", "components": [
            {"type": "Test.Holder", "fields": {"object": {"$ref": 3}, "plain": {"$ref": 4}}}]},
        {"id": 1, "name": "root", "children": [
            {"id": 3, "name": "deep", "components": [{"id": 4, "type": "Test.Plain",
                                                      "fields": {"number": 12}}]}]},
        {"name": "empty", "components": [{"type": "Test.Holder", "fields": {"object": null}}]}]})"));
    ASSERT_TRUE(engine_.load_scene("refs"));
    engine_.step();
    ASSERT_TRUE(log_.empty()) << ::testing::PrintToString(log_);
    Holder* holder = engine_.find_object("pointer")->get_component<Holder>();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->object.get(), engine_.active_scene()->find("root/deep"));
    ASSERT_TRUE(holder->plain);
    EXPECT_EQ(holder->plain->number, 12);
    // Both references lead to the same place: the component with id 4 sits on the object with id
    // 3.
    EXPECT_EQ(&holder->plain->game_object(), holder->object.get());
    EXPECT_FALSE(engine_.find_object("empty")->get_component<Holder>()->object);
    // Written back, a reference names what it points at.
    Json written = write_fields(holder->type(), holder);
    // Only the object's own name is written, not its path "root/deep" and not the id 3 it was read
    // from.
    EXPECT_EQ(written["object"], "deep");
}

TEST_F(TreeReferences, BadReferencesNameTheFieldAndLoadNothing) {
    struct Case {
        std::string name;
        std::string reference;
        std::string fragment;
    };
    // Id 1 is the object that carries the Holder, so for a field wanting a Test.Plain it exists
    // but is of the wrong kind. Id 8 exists nowhere.
    for (const Case& c :
         {Case{"wrong_kind", R"({"$ref": 1})", "another kind"},
          Case{"unknown_id", R"({"$ref": 8})", "$ref 8"},
          Case{"text_id", R"({"$ref": "1"})", "whole-number"},
          Case{"bare_number", "1", "expected a reference"},
          Case{"asset_without_resolver", R"({"$asset": "sprite/x"})", "no asset"}}) {
        SCOPED_TRACE(c.name);
        log_.clear();
        // The case's name is part of the object's name, so an object left by an earlier case
        // cannot be taken for this one's.
        engine_.register_scene(c.name, Json::parse(R"({"objects": [{"id": 1, "name": "target-)" +
                                                   c.name + R"(", "components": [
            {"type": "Test.Holder", "fields": {"plain": )" +
                                                   c.reference + "}}]}]}"));
        engine_.load_scene(c.name);
        engine_.step();
        EXPECT_EQ(engine_.find_object("target-" + c.name), nullptr);
        // One line has to hold the scene, the field and the reason together, so that a reader of
        // the log can find the bad reference.
        EXPECT_EQ(log_lines({c.name, "plain", c.fragment}).size(), 1u)
            << ::testing::PrintToString(log_);
    }
}

}  // namespace
}  // namespace tavo::test
