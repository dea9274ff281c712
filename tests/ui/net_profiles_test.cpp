// The profile store of save//splayers.dat and the callbacks the two profile screens share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/game_folder_fixture.h"
#include "core/memory_stream.h"
#include "test_support.h"
#include "ui/frontend/net_profiles.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"

namespace net_profiles_test {

namespace {

TNetProfile Profile(const char16_t* name, std::uint16_t port = 20005, std::uint8_t connection = 0)
{
    TNetProfile p = DefaultNetProfile();
    SetNetProfileText(p.name, name);
    p.port = port;
    p.connection = connection;
    return p;
}

// There is no range check on i, so a test asserts the size of the store before it asks for a name.
std::u16string Name(std::size_t i)
{
    return NetProfileText(g_NetProfiles[i].name);
}

// What the single-player screen hands over: withConnection keeps its default here, so storing
// these fields must leave the port, address and connection of a known record alone.
TNetProfileFields NameOnly(const char16_t* name)
{
    TNetProfileFields f;
    f.name = name;
    return f;
}

// The port is passed as text, as an edit box holds it, so its conversion and range check are part
// of what gets tested. Setting withConnection is what makes the network values count.
TNetProfileFields Full(const char16_t* name, const char16_t* address, const char16_t* port, std::uint8_t connection)
{
    TNetProfileFields f;
    f.name = name;
    f.withConnection = true;
    f.address = address;
    f.port = port;
    f.connection = connection;
    return f;
}

// Each test works in its own game folder with a save folder in it. The store lives in globals,
// which would carry over into the next test if TearDown did not put them back.
class NetProfilesTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        std::filesystem::create_directories(dir / "save");
    }
    void TearDown() override
    {
        // The store and g_NetProfile are reset separately, because a commit copies the current
        // record into g_NetProfile and then frees the store. A later test expects to find the
        // default name there.
        ResetNetProfiles();
        g_NetProfile = DefaultNetProfile();
        GameFolderTest::TearDown();
    }
    // Fills the store without going through a file. The pointer is taken after the move, since it
    // has to point into the vector the store now owns; selected must be a valid index.
    void Hold(std::vector<TNetProfile> profiles, std::uint32_t selected)
    {
        g_NetProfiles = std::move(profiles);
        g_NetProfileSelected = selected;
        g_pCurNetProfile = &g_NetProfiles[selected];
    }
    std::string ProfilePath() const { return dir / "save/splayers.dat"; }
    void WriteFile(const std::vector<std::uint8_t>& bytes)
    {
        // The stream is a temporary, so the file is closed at the end of the statement and
        // complete before the next load. Opening it also empties the file, so a shorter case
        // leaves no tail of a longer one.
        std::ofstream((ProfilePath()), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(NetProfilesTest, AMissingFileIsMadeEmptyAndTheStoreHoldsTheDefaultProfile)
{
    ASSERT_TRUE(LoadNetProfiles());
    EXPECT_TRUE(std::filesystem::exists(ProfilePath()));
    EXPECT_EQ(std::filesystem::file_size(ProfilePath()), 0u);
    ASSERT_EQ(g_NetProfiles.size(), 1u);
    ASSERT_EQ(g_pCurNetProfile, &g_NetProfiles[0]);
    EXPECT_EQ(Name(0), u"Player");
    EXPECT_EQ(NetProfileText(g_NetProfiles[0].address), u"127.000.000.001");
    EXPECT_EQ(g_NetProfiles[0].port, 20005);
    EXPECT_EQ(g_NetProfiles[0].connection, NET_CONNECTION_LAN);

    // The commit writes 8 + 84 bytes, hands the profile to the network game and frees the store.
    SetNetProfileText(g_pCurNetProfile->name, u"Anna");
    ASSERT_TRUE(CommitNetProfiles());
    EXPECT_EQ(std::filesystem::file_size(ProfilePath()), 8u + 84u);
    EXPECT_EQ(NetProfileText(g_NetProfile.name), u"Anna");
    EXPECT_TRUE(g_NetProfiles.empty());
    EXPECT_EQ(g_pCurNetProfile, nullptr);
}

TEST_F(NetProfilesTest, TheFileReadsBackAsWrittenWithItsSelection)
{
    // Port 40000 does not fit a signed 16-bit number, so it comes back intact only if the port is
    // read as unsigned. The selection is the last record, so a loader that fell back to 0 would be
    // noticed.
    Hold({Profile(u"Anna", 2300, 1), Profile(u"Boris"), Profile(u"Carl", 40000, 2)}, 2);
    ASSERT_TRUE(CommitNetProfiles());
    // The commit has freed the store, so everything checked from here on was read from the file.
    ASSERT_TRUE(LoadNetProfiles());
    ASSERT_EQ(g_NetProfiles.size(), 3u);
    EXPECT_EQ(g_NetProfileSelected, 2u);
    EXPECT_EQ(NetProfileText(g_pCurNetProfile->name), u"Carl");
    EXPECT_EQ(g_pCurNetProfile->port, 40000);
    EXPECT_EQ(g_pCurNetProfile->connection, NET_CONNECTION_INTERNET_HOST);
    EXPECT_EQ(g_NetProfiles[0].port, 2300);
    EXPECT_EQ(g_NetProfiles[0].connection, NET_CONNECTION_INTERNET);
    // The bytes are the record layout: name at 0, connection at 40, address at 42, port at 82.
    const auto bytes = SerializeNetProfiles(g_NetProfiles, 2);
    ASSERT_EQ(bytes.size(), 8u + 3 * 84u);
    // Count and selection are little-endian 32-bit numbers, so for small values the first byte of
    // each, at 0 and 4, tells the whole value.
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[8], 'A');
    EXPECT_EQ(bytes[8 + 40], 1);
    EXPECT_EQ(bytes[8 + 42], '1');
    // The low byte comes first: 2300 is 0x08FC, stored as 0xFC and 0x08, and 252 + 8 * 256 gives
    // 2300 again.
    EXPECT_EQ(bytes[8 + 82] | bytes[8 + 83] << 8, 2300);
}

TEST_F(NetProfilesTest, DamagedFilesAreRefusedAndTheDefaultProfileTakesTheirPlace)
{
    // Two records make 8 + 2 * 84 = 176 bytes. The damaged variants below are made from this good
    // file, so each differs in one respect.
    const auto good = SerializeNetProfiles({Profile(u"Anna"), Profile(u"Boris")}, 1);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> countZero(8, 0);
    std::vector<std::uint8_t> shortOne(good.begin(), good.end() - 1);
    std::vector<std::uint8_t> longOne = good;
    longOne.push_back(0);
    std::vector<std::uint8_t> hugeCount = good;
    // Sets the top byte of the count, giving 0x40000002 records. Multiplied by 84 in 32 bits this
    // wraps round to 168, exactly the size of the two records present, so a size check alone could
    // accept it; the count has to be refused first.
    hugeCount[3] = 0x40;
    const Case cases[] = {
        {"shorter than its header", {1, 0, 0}},
        {"impossible count", countZero},
        {"size does not match", shortOne},
        {"size does not match", longOne},
        {"impossible count", hugeCount},
    };
    for (const Case& c : cases) {
        // The parser is tried directly for its result and its message, then the same bytes go
        // through the file. There the load still succeeds, with one default record in place of the
        // damaged ones.
        std::vector<TNetProfile> profiles;
        std::uint32_t selected = 7;
        EXPECT_FALSE(ParseNetProfiles(c.bytes, profiles, selected)) << c.what;
        EXPECT_TRUE(Logged(c.what)) << c.what;
        WriteFile(c.bytes);
        ASSERT_TRUE(LoadNetProfiles());
        ASSERT_EQ(g_NetProfiles.size(), 1u) << c.what;
        EXPECT_EQ(Name(0), u"Player");
    }
}

TEST_F(NetProfilesTest, ASelectionPastTheEndAndUnterminatedTextsAreMadeSafe)
{
    // Selection 9 with two records is written as given; it is the reading side that holds it to
    // the last index, 1.
    auto bytes = SerializeNetProfiles({Profile(u"Anna"), Profile(u"Boris")}, 9);
    // Fill the first name and address with letters up to their last unit.
    for (std::size_t i = 0; i < 20; ++i) {
        // Texts are 16-bit units, hence the step of 2. Twenty units fill bytes 0 to 39 of the name
        // and 42 to 81 of the address, leaving no terminator in either.
        bytes[8 + 2 * i] = 'x';
        bytes[8 + 42 + 2 * i] = '7';
    }
    bytes[8 + 40] = 9; // no such connection kind
    WriteFile(bytes);
    ASSERT_TRUE(LoadNetProfiles());
    EXPECT_EQ(g_NetProfileSelected, 1u);
    EXPECT_EQ(NetProfileText(g_pCurNetProfile->name), u"Boris");
    // Of the 20 units the last is reserved for the terminator, so 19 letters survive and reading
    // the name cannot run on into the connection byte.
    EXPECT_EQ(Name(0), std::u16string(19, u'x'));
    EXPECT_EQ(NetProfileText(g_NetProfiles[0].address), std::u16string(19, u'7'));
    EXPECT_EQ(g_NetProfiles[0].connection, NET_CONNECTION_LAN);
}

// AddNetProfileRecord returns true when it makes a new record, and false both when it updates a
// known one and when it refuses an empty name. The tests therefore check the store as well as the
// result.
TEST_F(NetProfilesTest, AddingANewNamePutsItOnTopAndAKnownNameUpdatesItsOwnRecord)
{
    Hold({Profile(u"Anna"), Profile(u"Boris"), Profile(u"Carl")}, 2);
    EXPECT_TRUE(AddNetProfileRecord(Full(u"Dora", u"127.0.0.2", u"2400", 1)));
    ASSERT_EQ(g_NetProfiles.size(), 4u);
    EXPECT_EQ(Name(0), u"Dora");
    EXPECT_EQ(g_NetProfileSelected, 0u);
    // Inserting at the front moves the other records and may reallocate the vector, so the current
    // pointer has to be taken anew along with the index.
    EXPECT_EQ(g_pCurNetProfile, &g_NetProfiles[0]);
    EXPECT_EQ(g_NetProfiles[0].port, 2400);

    // Boris (not the current record) is updated and becomes current; Dora keeps her values.
    EXPECT_FALSE(AddNetProfileRecord(Full(u"Boris", u"127.0.0.9", u"2500", 1)));
    ASSERT_EQ(g_NetProfiles.size(), 4u);
    EXPECT_EQ(NetProfileText(g_pCurNetProfile->name), u"Boris");
    EXPECT_EQ(g_pCurNetProfile->port, 2500);
    EXPECT_EQ(NetProfileText(g_pCurNetProfile->address), u"127.0.0.9");
    EXPECT_EQ(g_NetProfiles[0].port, 2400);

    // The single-player screen has only a name: a known name keeps its network values.
    EXPECT_FALSE(AddNetProfileRecord(NameOnly(u"Dora")));
    EXPECT_EQ(g_pCurNetProfile, &g_NetProfiles[0]);
    EXPECT_EQ(g_pCurNetProfile->port, 2400);
    EXPECT_EQ(g_pCurNetProfile->connection, 1);

    // An empty name makes no record.
    EXPECT_FALSE(AddNetProfileRecord(NameOnly(u"")));
    EXPECT_EQ(g_NetProfiles.size(), 4u);
}

// A store is never left empty: deleting the last remaining record is refused, so the current
// pointer keeps a record to point at.
TEST_F(NetProfilesTest, DeletingKeepsAtLeastOneAndSelectsTheOneBefore)
{
    Hold({Profile(u"Anna")}, 0);
    EXPECT_FALSE(DeleteNetProfileRecord());
    EXPECT_EQ(g_NetProfiles.size(), 1u);

    // Index 0 has no record before it, so the selection stays at 0 and Boris, who moves up into
    // that place, becomes current. Deleting index 2 below steps back to 1.
    Hold({Profile(u"Anna"), Profile(u"Boris"), Profile(u"Carl")}, 0);
    EXPECT_TRUE(DeleteNetProfileRecord());
    EXPECT_EQ(g_NetProfileSelected, 0u);
    EXPECT_EQ(NetProfileText(g_pCurNetProfile->name), u"Boris");

    Hold({Profile(u"Anna"), Profile(u"Boris"), Profile(u"Carl")}, 2);
    EXPECT_TRUE(DeleteNetProfileRecord());
    EXPECT_EQ(g_NetProfileSelected, 1u);
    EXPECT_EQ(NetProfileText(g_pCurNetProfile->name), u"Boris");
    EXPECT_EQ(g_NetProfiles.size(), 2u);
}

// A text that is no valid port leaves the record's earlier port, 777 here, untouched. Cut to 16
// bits, 65536 would become 0 and 99999 would become 34463, so the range must be checked before the
// value is narrowed.
TEST_F(NetProfilesTest, OnlyAPortFromOneTo65535IsTaken)
{
    const struct {
        const char16_t* text;
        std::uint16_t expected;
    } cases[] = {{u"2300", 2300}, {u"65535", 65535}, {u"1", 1}, {u"0", 777}, {u"65536", 777},
                 {u"99999", 777}, {u"", 777},     {u"12a", 777}};
    for (const auto& c : cases) {
        TNetProfile p = Profile(u"Anna", 777);
        StoreNetProfileFields(p, Full(u"Anna", u"127.0.0.4", c.text, 1));
        // Copies the 16-bit text into a narrow string for the failure message; the texts are plain
        // ASCII, so nothing is lost.
        EXPECT_EQ(p.port, c.expected) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
}

TEST_F(NetProfilesTest, AStoreThatCannotBeWrittenIsKept)
{
    std::filesystem::remove_all(dir / "save");
    // A plain file takes the folder's name, so no file can be opened beneath it, neither for the
    // commit nor for the load at the end.
    testsupport::WriteText(dir / "save", "a file where the folder should be");
    Hold({Profile(u"Anna"), Profile(u"Boris")}, 1);
    EXPECT_FALSE(CommitNetProfiles());
    EXPECT_TRUE(Logged("Cannot write the profile file"));
    // Handing over the profile and freeing the store come after a successful write. On failure the
    // records stay in memory and g_NetProfile still holds the default.
    EXPECT_EQ(g_NetProfiles.size(), 2u);
    EXPECT_EQ(NetProfileText(g_NetProfile.name), u"Player");
    EXPECT_FALSE(LoadNetProfiles());
}

// The controls of the connection screen, built bare: the callbacks read and fill them.
class NetProfileControlsTest : public NetProfilesTest {
protected:
    void SetUp() override
    {
        NetProfilesTest::SetUp();
        screen = std::make_unique<TContainer>();
        // The screen owns the controls; the pointers kept in the fixture are for access and end
        // with the screen.
        name = screen->AddOwnedChild(new TEditBox(), "test");
        address = screen->AddOwnedChild(new TEditBox(), "test");
        port = screen->AddOwnedChild(new TEditBox(), "test");
        connection = screen->AddOwnedChild(new TSelector(), "test");
        list = screen->AddOwnedChild(new TListBox(), "test");
        name->m_MaxLength = 14;
        address->m_MaxLength = 15;
        port->m_MaxLength = 5;
        address->m_OnKey = AddressKeyFilter;
        port->m_OnKey = PortKeyFilter;
        connection->AddItem(PICTURE_NONE, {});
        connection->AddItem(PICTURE_NONE, {});
        // The callbacks find the controls through this global and not through their arguments, so
        // it must be filled before one of them is called. The order is name, address, port,
        // connection, list.
        g_NetProfileControls = {name, address, port, connection, list};
    }
    void TearDown() override
    {
        // The controls go first, while the store and the game folder still exist; this is the
        // reverse of the order in SetUp.
        screen.reset();
        NetProfilesTest::TearDown();
    }
    // Sends one key event per character, so the text passes the box's key filter as typed input
    // does.
    void Type(TEditBox* box, const char16_t* text)
    {
        for (const char16_t* c = text; *c != 0; ++c)
            box->HandleEvent(WE_KEY, 0, 0, *c);
    }
    std::unique_ptr<TContainer> screen;
    TEditBox* name = nullptr;
    TEditBox* address = nullptr;
    TEditBox* port = nullptr;
    TSelector* connection = nullptr;
    TListBox* list = nullptr;
};

TEST_F(NetProfileControlsTest, KeyFiltersKeepDigitsAndTheAddressDots)
{
    Type(port, u"2a3.0");
    EXPECT_EQ(port->Text(), u"230");
    Type(address, u"127.0.x0.1");
    EXPECT_EQ(address->Text(), u"127.0.0.1");
    // Code 8 is backspace. The port filter has to let it through although it is no digit, or a
    // typed port could not be corrected.
    port->HandleEvent(WE_KEY, 0, 0, 8);
    EXPECT_EQ(port->Text(), u"23");
}

TEST_F(NetProfileControlsTest, TheCallbacksMoveBetweenTheFieldsAndTheStore)
{
    // Anna plays over the Internet and Boris on the local network, so switching between them also
    // switches the visibility of the address and port.
    Hold({Profile(u"Anna", 2300, 1), Profile(u"Boris", 2400, 0)}, 0);
    FillNetProfileControls();
    ASSERT_EQ(list->ItemCount(), 2);
    EXPECT_EQ(list->m_Selected, 0);
    EXPECT_EQ(name->Text(), u"Anna");
    EXPECT_EQ(port->Text(), u"2300");
    EXPECT_TRUE(address->m_Visible);
    EXPECT_TRUE(port->m_Visible);

    // Choosing Boris stores Anna's edited port first, then shows Boris: the local network hides
    // the address and the port, and showing the Internet again keeps their texts.
    port->SetText(u"2301");
    list->m_Selected = 1;
    // The list already shows the new choice while the store still has Anna selected. That older
    // index tells the callback whose record gets the edited fields.
    SelectNetProfile(list, 0, 0);
    EXPECT_EQ(g_NetProfiles[0].port, 2301);
    EXPECT_EQ(name->Text(), u"Boris");
    EXPECT_FALSE(address->m_Visible);
    EXPECT_FALSE(port->m_Visible);
    ApplyNetConnectionRule(NET_CONNECTION_INTERNET);
    EXPECT_TRUE(address->m_Visible);
    EXPECT_EQ(port->Text(), u"2400");
    EXPECT_EQ(screen->m_FocusChild, name);

    // A new name goes on top of the list and is selected.
    name->SetText(u"Carl");
    // Carl matches no record, so this makes a new one even though Boris is current. The rebuilt
    // list has to follow the store's order, with the new record at index 0.
    AddNetProfile(nullptr, 0, 0);
    ASSERT_EQ(list->ItemCount(), 3);
    EXPECT_EQ(list->Item(0), u"Carl");
    EXPECT_EQ(list->m_Selected, 0);

    // Carl is deleted from index 0, Anna moves up into it, and the fields must be filled again
    // from her record.
    DeleteNetProfile(nullptr, 0, 0);
    ASSERT_EQ(list->ItemCount(), 2);
    EXPECT_EQ(list->m_Selected, 0);
    EXPECT_EQ(name->Text(), u"Anna");
}

} // namespace

} // namespace net_profiles_test
