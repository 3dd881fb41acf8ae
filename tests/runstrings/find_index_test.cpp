// The collections' finds against the walk the contract describes: generated
// lists with repeated IDs, repeated names, names that differ only in case or
// in what the locale's comparison ignores, the same entry more than once,
// entries of a client's own, and changes between the finds (Add, a new name,
// a reload of one entry or of the whole list). Every find's answer must be
// the walk's: the same first entry, the same entries in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kit/variant.h"
#include "tests/common/wide.h"
#include "tests/runstrings/catalogue_objects.h"

namespace catalogue_test {
namespace {

using testing_support::MakeBstr;
using testing_support::WString;

// The walk of the contract, through the public interfaces only.
class Walk {
public:
    explicit Walk(DIBraktRunStrings2* c) : c_(c) {}

    // Every match in list order; `first` only the first.
    template <class Match>
    std::vector<IDispatch*> Matches(Match&& match, bool first) const {
        std::vector<IDispatch*> out;
        const LONG n = Count(c_);
        for (LONG i = 1; i <= n; ++i) {
            kit::ComPtr<IDispatch> element = Item(c_, i);
            kit::ComPtr<DIBraktRunString> entry;
            if (!element || FAILED(element->QueryInterface(IID_DIBraktRunString, entry.put_void()))) break;
            if (!match(entry.get())) continue;
            out.push_back(element.get());
            if (first) break;
        }
        return out;
    }
    std::vector<IDispatch*> ById(LONG id, bool first) const {
        return Matches(
            [&](DIBraktRunString* e) {
                LONG value = 0;
                return SUCCEEDED(e->get_ID(&value)) && value == id;
            },
            first);
    }
    std::vector<IDispatch*> ByName(BSTR name, bool first) const {
        // Up to the first NUL, null as the empty text.
        kit::UniqueBstr wanted = MakeBstr(name ? WString(name, SysStringLen(name)).c_str() : WString());
        kit::UniqueBstr empty = MakeBstr(WString());
        return Matches(
            [&](DIBraktRunString* e) {
                kit::UniqueBstr have;
                if (FAILED(e->get_Name(have.put()))) return false;
                return VarBstrCmp(have ? have.get() : empty.get(), wanted.get(), LOCALE_USER_DEFAULT, 0) ==
                       VARCMP_EQ;
            },
            first);
    }

private:
    DIBraktRunStrings2* c_;
};

std::vector<IDispatch*> Elements(IDispatch* all) {
    std::vector<IDispatch*> out;
    kit::ComPtr<DIBraktRunStrings2> c;
    if (!all || FAILED(all->QueryInterface(IID_DIBraktRunStrings2, c.put_void()))) {
        ADD_FAILURE() << "no result collection";
        return out;
    }
    const LONG n = Count(c.get());
    for (LONG i = 1; i <= n; ++i) out.push_back(Item(c.get(), i).get());
    return out;
}

// UTF-16 text as OLECHARs, whichever type those are here.
WString Of(std::u16string_view text) { return WString(text.begin(), text.end()); }

// Names that the finds must tell apart, or not, as the comparison does.
const WString kNames[] = {
    Of(u"RunString"), Of(u"runstring"), Of(u"RUNSTRING"), Of(u""), Of(u"a-b"), Of(u"ab"), Of(u"a\u00ADb"), Of(u"\u00E6"), Of(u"ae"),
    Of(u"stra\u00DFe"), Of(u"strasse"), Of(u"e\u0301"), Of(u"\u00E9"), Of(u"\uFF21"), Of(u"A"), Of(u"a"), Of(u"-"), Of(u"x"), Of(u"x y"), Of(u"x  y"),
    Of(u"\u0130"), Of(u"i"), Of(u"I"), Of(u"\u03A3"), Of(u"\u03C3"), Of(u"\u03C2"), Of(u"name 1"), Of(u"name 2"),
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

class FindIndexTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        // IDFindAll makes its result through COM.
        plain_ = std::make_unique<CountingClassObject>(module(), CLSID_BraktRunStrings);
        cob_ = std::make_unique<CountingClassObject>(module(), CLSID_BraktRunStringsCOB);
    }
    void TearDown() override {
        plain_.reset();
        cob_.reset();
        CatalogueTest::TearDown();
    }
    std::unique_ptr<CountingClassObject> plain_, cob_;

    // The answers of the four finds for `id` and `name` against the walk.
    void ExpectSameAsWalk(DIBraktRunStrings2* c, LONG id, BSTR name, const std::string& step) {
        Walk walk(c);
        const auto firstById = walk.ById(id, true);
        const auto firstByName = walk.ByName(name, true);
        kit::ComPtr<IDispatch> found;
        EXPECT_EQ(firstById.empty() ? E_FAIL : S_OK, c->IDFind(id, found.put())) << step << " IDFind " << id;
        EXPECT_EQ(firstById.empty() ? nullptr : firstById[0], found.get()) << step << " IDFind " << id;
        found = nullptr;
        EXPECT_EQ(firstByName.empty() ? E_FAIL : S_OK, c->NameFind(name, found.put()))
            << step << " NameFind " << testing_support::Ascii(name);
        EXPECT_EQ(firstByName.empty() ? nullptr : firstByName[0], found.get())
            << step << " NameFind " << testing_support::Ascii(name);

        const auto allById = walk.ById(id, false);
        kit::ComPtr<IDispatch> all;
        EXPECT_EQ(allById.empty() ? E_FAIL : S_OK, c->IDFindAll(id, all.put())) << step;
        EXPECT_EQ(allById, Elements(all.get())) << step << " IDFindAll " << id;
        all = nullptr;
        const auto allByName = walk.ByName(name, false);
        EXPECT_EQ(allByName.empty() ? E_FAIL : S_OK, c->NameFindAll(name, all.put())) << step;
        EXPECT_EQ(allByName, Elements(all.get())) << step << " NameFindAll " << testing_support::Ascii(name);
    }
};

TEST_F(FindIndexTest, FindsGiveWhatTheWalkGivesThroughChangesOfTheListAndItsEntries) {
    // Entries to draw from: loaded with IDs 0..5 (so that IDs repeat) and
    // named from the list above, some of both classes.
    std::string ini = "[RunStrings]\r\nCount=12\r\n";
    for (int i = 0; i < 12; ++i) {
        ini += "[RunStrings.RunString:" + std::to_string(i) + "]\r\nName=n" + std::to_string(i % 4) +
               "\r\nID=" + std::to_string(i % 6) + "\r\n";
    }
    const std::string file = folder_.Write("pool.ini", ini);

    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
        auto pool = Loaded(ini, seed % 2 ? CLSID_BraktRunStrings : CLSID_BraktRunStringsCOB);
        std::vector<kit::ComPtr<IDispatch>> entries;
        for (LONG i = 1; i <= Count(pool.get()); ++i) entries.push_back(Item(pool.get(), i));
        for (auto& e : entries) {
            if (pick(4) == 0) continue;  // keep the file's name
            kit::UniqueBstr name = MakeBstr(kNames[pick(kNameCount)]);
            ASSERT_EQ(S_OK, PutName(e.get(), name.get()));
        }
        FakeEntry fake;
        fake.id = 3;
        fake.name = "RunString";

        auto c = NewCollection(seed % 2 ? CLSID_BraktRunStrings : CLSID_BraktRunStringsCOB);
        for (int step = 0; step < 160; ++step) {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            switch (pick(10)) {
                case 0:
                case 1:
                case 2:  // the same entry may go in again
                    ASSERT_EQ(S_OK, c->Add(entries[pick(entries.size())].get())) << where;
                    break;
                case 3: {  // a new name for an entry that may be listed
                    kit::UniqueBstr name = MakeBstr(kNames[pick(kNameCount)]);
                    ASSERT_EQ(S_OK, PutName(entries[pick(entries.size())].get(), name.get())) << where;
                    break;
                }
                case 4:  // a new ID and name from the file
                    ASSERT_EQ(S_OK, IniLoad(entries[pick(entries.size())].get(), file, "RunStrings",
                                            static_cast<LONG>(pick(12))))
                        << where;
                    break;
                case 5:
                    if (pick(8) == 0) {  // a client's own entry, seldom: the list is walked from then on
                        ASSERT_EQ(S_OK, c->Add(fake.Passed())) << where;
                    } else if (pick(4) == 0) {  // the list loaded afresh
                        ASSERT_EQ(S_OK, IniLoad(c.get(), file, "^", -1)) << where;
                    }
                    break;
                default:
                    break;
            }
            const LONG id = static_cast<LONG>(pick(8)) - 1;
            kit::UniqueBstr name = pick(10) == 0 ? kit::UniqueBstr() : MakeBstr(kNames[pick(kNameCount)]);
            ExpectSameAsWalk(c.get(), id, name.get(), where);
            if (HasFailure()) return;
        }
        ASSERT_EQ(S_OK, IniLoad(c.get(), file, "^", -1));
        c = nullptr;
        EXPECT_EQ(0, fake.refs());
    }
}

// A name asked for with a NUL in it is the text before the NUL; a NUL first
// asks for the empty name, as a null name does, and finds unnamed entries.
TEST_F(FindIndexTest, ANameIsWhatComesBeforeItsFirstNul) {
    auto c = NewCollection();
    std::vector<kit::ComPtr<DIBraktRunString3>> entries;
    for (const WString& n : {Of(u"x"), WString(), Of(u"x y")}) {
        entries.push_back(NewEntry());
        kit::UniqueBstr name = MakeBstr(n);
        ASSERT_EQ(S_OK, PutName(entries.back().get(), name.get()));
        ASSERT_EQ(S_OK, c->Add(entries.back().get()));
    }
    // An entry without a name counts as named with the empty text.
    entries.push_back(NewEntry());
    ASSERT_EQ(S_OK, PutName(entries.back().get(), nullptr));
    ASSERT_EQ(S_OK, c->Add(entries.back().get()));
    for (const WString& asked : {Of(std::u16string_view(u"x\0y", 3)), Of(std::u16string_view(u"\0x", 2)),
                                  Of(std::u16string_view(u"x y\0", 4)), WString()})
        ExpectSameAsWalk(c.get(), 0, MakeBstr(asked).get(), "asked");
    ExpectSameAsWalk(c.get(), 0, nullptr, "asked for null");
}

// A list of many entries, where the index pays, agrees with the walk for
// every ID and name it holds and for some it does not.
TEST_F(FindIndexTest, ALongListAgreesWithTheWalk) {
    std::vector<std::pair<std::string, LONG>> rows;
    for (int i = 0; i < 600; ++i) rows.push_back({"entry " + std::to_string(i % 250), (i * 7) % 300});
    auto c = Loaded(CatalogueText(rows));
    ASSERT_EQ(600, Count(c.get()));
    for (LONG id = -1; id < 302; id += 13) {
        kit::UniqueBstr name = Bstr("entry " + std::to_string(id));
        ExpectSameAsWalk(c.get(), id, name.get(), "long list");
    }
}

// A list long enough that its names are keyed in blocks by several threads
// where the key is the system's: names that repeat, in other cases and
// spacings, lie in blocks far apart, and the first of each must still win.
TEST_F(FindIndexTest, AListKeyedInBlocksAgreesWithTheWalk) {
    const std::string spellings[] = {"entry ", "Entry ", "ENTRY ", "en-try ", "entry  "};
    std::vector<std::pair<std::string, LONG>> rows;
    for (int i = 0; i < 9000; ++i) rows.push_back({spellings[i % 5] + std::to_string(i % 1700), (i * 7) % 3000});
    auto c = Loaded(CatalogueText(rows));
    ASSERT_EQ(9000, Count(c.get()));
    // Entry i has spelling i % 5 and number i % 1700, so that a number goes
    // with one spelling: each of these is there about five times, but for the
    // last three.
    const std::pair<const char*, LONG> probes[] = {
        {"entry 5", 35},      {"Entry 801", -1},  {"ENTRY 1002", 2999}, {"en-try 3", 7},
        {"entry  1699", 0},   {"entry 1700", 1},  {"Entry 800", 3001},  {"eNtry 3", 21}};
    for (const auto& [name, id] : probes) {
        kit::UniqueBstr wanted = Bstr(name);
        ExpectSameAsWalk(c.get(), id, wanted.get(), "blocks");
    }
}

}  // namespace
}  // namespace catalogue_test
