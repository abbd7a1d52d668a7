/*
 * Checks the field tables that PF_FIELDS attaches to a class: their order across a class chain,
 * the kind derived from each declared type, and the checked get and set through FieldInfo. Values
 * travel as a FieldValue variant, and a setter either converts and stores one or returns false and
 * changes nothing. The records here exist only to give these tables known contents.
 */
#include <gtest/gtest.h>

#include "Core/Reflection.h"
#include "CoreTestSupport.h"

namespace {

class BaseRecord : public NSObject {
    PF_CLASS(BaseRecord, NSObject)
  public:
    std::string msg_id;
    int64_t createdAt = 0;
    PF_FIELDS(BaseRecord, (msg_id)(createdAt))
};

class MidRecord : public BaseRecord {
    PF_CLASS(MidRecord, BaseRecord)
  public:
    bool read = false;
    PF_FIELDS(MidRecord, (read))
};

// Members are declared score first but listed title first, so the expected order shows which of
// the two the table follows.
class LeafRecord : public MidRecord {
    PF_CLASS(LeafRecord, MidRecord)
  public:
    double score = 0;
    std::string title;
    PF_FIELDS(LeafRecord, (title)(score))  // declaration order of the list, not of the members
};

// Adds no fields of its own.
class PlainLeaf : public MidRecord {
    PF_CLASS(PlainLeaf, MidRecord)
};

std::vector<std::string> names(const std::vector<const FieldInfo*>& fields) {
    std::vector<std::string> out;
    for (const auto* f : fields) out.push_back(f->name);
    return out;
}

// OwnThenBases starts at the class and climbs, while BasesThenOwn starts at the root. Only the
// classes change places: msg_id stays ahead of createdAt in both, so one order is not the reverse
// of the other.
TEST(Reflection, FieldOrderOwnThenBasesAndBasesThenOwn) {
    using V = std::vector<std::string>;
    struct Case {
        const ClassInfo* cls;
        V own;
        V ownThenBases;
        V basesThenOwn;
    };
    const Case cases[] = {
        {&LeafRecord::classInfo(),
         {"title", "score"},
         {"title", "score", "read", "msg_id", "createdAt"},
         {"msg_id", "createdAt", "read", "title", "score"}},
        {&MidRecord::classInfo(),
         {"read"},
         {"read", "msg_id", "createdAt"},
         {"msg_id", "createdAt", "read"}},
        {&PlainLeaf::classInfo(),
         {},
         {"read", "msg_id", "createdAt"},
         {"msg_id", "createdAt", "read"}},
        {&NSObject::classInfo(), {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls->name()));
        V own;
        // fields() holds just the class's own entries, so PlainLeaf gives an empty list here
        // although allFields finds three inherited ones.
        for (const auto& f : c.cls->fields()) own.push_back(f.name);
        EXPECT_EQ(own, c.own);
        EXPECT_EQ(names(allFields(*c.cls, FieldOrder::OwnThenBases)), c.ownThenBases);
        EXPECT_EQ(names(allFields(*c.cls, FieldOrder::BasesThenOwn)), c.basesThenOwn);
    }
}

// Covers each kind tested below. The order of the PF_FIELDS list must match the expected array in
// the next test, which is compared by index.
class KindsRecord : public NSObject {
    PF_CLASS(KindsRecord, NSObject)
  public:
    std::string s;
    int64_t i = 0;
    int32_t i32 = 0;
    uint8_t u8 = 0;
    double d = 0;
    float f = 0;
    bool b = false;
    std::optional<int64_t> ni;
    std::optional<double> nd;
    JsonValue j;
    std::set<std::string> set;
    FieldBytes data;
    FieldDate date;
    Ref<BaseRecord> rec;
    std::vector<Ref<BaseRecord>> recs;
    PF_FIELDS(KindsRecord, (s)(i)(i32)(u8)(d)(f)(b)(ni)(nd)(j)(set)(data)(date)(rec)(recs))
};

TEST(Reflection, KindsFollowTheDeclaredTypes) {
    const auto& fields = KindsRecord::classInfo().fields();
    // Width is not part of the kind: int64_t, int32_t and uint8_t are all Int. Either optional
    // type becomes Number, which can also hold nil.
    const FieldKind expected[] = {
        FieldKind::String, FieldKind::Int,    FieldKind::Int,         FieldKind::Int,
        FieldKind::Double, FieldKind::Float,  FieldKind::Bool,        FieldKind::Number,
        FieldKind::Number, FieldKind::Json,   FieldKind::Set,         FieldKind::Data,
        FieldKind::Date,   FieldKind::Record, FieldKind::RecordArray,
    };
    // Stops the test on a length mismatch, since the loop indexes both lists with the same k.
    ASSERT_EQ(fields.size(), std::size(expected));
    for (size_t k = 0; k < fields.size(); ++k) {
        SCOPED_TRACE(fields[k].name);
        EXPECT_EQ(fields[k].kind, expected[k]) << fieldKindName(fields[k].kind);
        const bool isRecord =
            expected[k] == FieldKind::Record || expected[k] == FieldKind::RecordArray;
        // Record and array fields both name the element's class; other kinds carry null.
        EXPECT_EQ(fields[k].recordClass, isRecord ? &BaseRecord::classInfo() : nullptr);
    }
}

TEST(Reflection, SettersConvertNumbersAndRefuseWrongTypes) {
    auto r = alloc<KindsRecord>();
    struct Case {
        const char* field;
        FieldValue value;
        bool accepted;
    };
    // The cases run in order on one object, so later ones build on earlier ones. The range cases
    // fail because 2^40 does not fit in int32_t and -1 does not fit in uint8_t. The recs array is
    // refused as a whole for its one null element, although a null is fine for the single rec
    // field.
    const Case cases[] = {
        {"s", std::string("x"), true},
        {"s", int64_t(1), false},
        {"i", int64_t(-5), true},
        {"i", 3.0, true},   // a whole number is an integer
        {"i", 2.5, false},  // a fraction is not
        {"i", std::string("3"), false},
        {"i32", int64_t(1) << 40, false},  // out of the field's range
        {"u8", int64_t(-1), false},
        {"u8", int64_t(255), true},
        {"d", int64_t(2), true},
        {"b", int64_t(1), false},
        {"ni", std::monostate{}, true},  // nil
        {"ni", std::optional<double>(4.0), true},
        {"nd", int64_t(4), true},
        {"nd", std::string("4"), false},
        {"rec", Ref<NSObject>(alloc<MidRecord>()), true},  // a subclass fits
        {"rec", Ref<NSObject>(alloc<NSObject>()), false},  // another class does not
        {"rec", Ref<NSObject>(), true},                    // nil
        {"recs", FieldRecords{alloc<BaseRecord>(), Ref<NSObject>()}, false},
        {"date", FieldDate{12.5}, true},
        {"data", FieldBytes{1, 2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const FieldInfo* f = findField(KindsRecord::classInfo(), c.field);
        ASSERT_NE(f, nullptr);
        // Read before the set, so a refusal can be shown to leave the old value, not merely a
        // default one.
        const FieldValue before = f->get(*r);
        EXPECT_EQ(f->set(*r, c.value), c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(f->get(*r) == before) << "refused value left the field as it was";
        }
    }
    // The last accepted value for each field: i took -5 and then 3.0, and the refused 2.5 and "3"
    // did not disturb it. rec took a MidRecord, refused a plain NSObject and ended as nil.
    EXPECT_EQ(r->i, 3);
    EXPECT_EQ(r->u8, 255);
    EXPECT_EQ(r->ni, 4);
    EXPECT_EQ(r->nd, 4.0);
    EXPECT_EQ(r->rec, nullptr);

    // A field of one class never touches an object of another class.
    auto other = alloc<BaseRecord>();
    const FieldInfo* s = findField(KindsRecord::classInfo(), "s");
    // Both directions check the object's class first: set reports false, and get gives the empty
    // alternative instead of reading memory that is not a KindsRecord.
    EXPECT_FALSE(s->set(*other, std::string("x")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(s->get(*other)));
}

}  // namespace
