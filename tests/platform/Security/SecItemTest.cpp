#include "Security/SecItem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "TestFolders.h"
#include "Testing/Harness.h"

namespace {

using platform::testing::ScopedEnv;

// Each test runs in a fresh sandbox home.
class SecItemTest : public ::testing::Test {
  protected:
    std::string keychainFile() const {
        return harness_.home() + "/Library/Keychains/keychain.json";
    }

    platform::testing::Harness harness_;
};

JsonValue query(const std::string& service, const std::string& account) {
    return {{kSecClass, kSecClassGenericPassword},
            {kSecAttrService, service},
            {kSecAttrAccount, account}};
}

JsonValue withData(JsonValue dict, const std::string& base64) {
    dict[kSecValueData] = base64;
    return dict;
}

JsonValue returning(JsonValue dict, bool data, bool attributes) {
    if (data) dict[kSecReturnData] = true;
    if (attributes) dict[kSecReturnAttributes] = true;
    dict[kSecMatchLimit] = kSecMatchLimitOne;
    return dict;
}

// The data of the item, or nullopt when the find fails.
std::optional<std::string> find(const std::string& service, const std::string& account) {
    SecItemResult result;
    if (SecItemCopyMatching(returning(query(service, account), true, false), &result) !=
        errSecSuccess) {
        return std::nullopt;
    }
    return result.data ? result.data->toString() : std::string();
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// "c2VjcmV0" = "secret", "bmV3ZXI=" = "newer", "dG9rZW4=" = "token".
TEST_F(SecItemTest, LifecycleResults) {
    const JsonValue a = query("YN_QXRPCL_FTYNEK_HNFJ", "UUID");
    const JsonValue b = query("YN_QXRPCL_FTYNEK_HNFJ", "other");
    const JsonValue otherService = query("another-service", "UUID");
    struct Step {
        const char* name;
        std::function<OSStatus()> call;
        OSStatus status;
    } steps[] = {
        {"find before any add", [&] { return SecItemCopyMatching(a, nullptr); },
         errSecItemNotFound},
        {"delete before any add", [&] { return SecItemDelete(a); }, errSecItemNotFound},
        {"update before any add",
         [&] {
             return SecItemUpdate(a, {{kSecValueData, "bmV3ZXI="}});
         },
         errSecItemNotFound},
        {"add", [&] { return SecItemAdd(withData(a, "c2VjcmV0"), nullptr); }, errSecSuccess},
        {"add again", [&] { return SecItemAdd(withData(a, "dG9rZW4="), nullptr); },
         errSecDuplicateItem},
        {"same account, other service",
         [&] { return SecItemAdd(withData(otherService, "dG9rZW4="), nullptr); }, errSecSuccess},
        {"find", [&] { return SecItemCopyMatching(a, nullptr); }, errSecSuccess},
        {"find other account", [&] { return SecItemCopyMatching(b, nullptr); }, errSecItemNotFound},
        {"update",
         [&] {
             return SecItemUpdate(a, {{kSecValueData, "bmV3ZXI="}});
         },
         errSecSuccess},
        {"update into a taken identity",
         [&] {
             return SecItemUpdate(otherService, {{kSecAttrService, "YN_QXRPCL_FTYNEK_HNFJ"}});
         },
         errSecDuplicateItem},
        {"delete", [&] { return SecItemDelete(a); }, errSecSuccess},
        {"delete again", [&] { return SecItemDelete(a); }, errSecItemNotFound},
        {"find after delete", [&] { return SecItemCopyMatching(a, nullptr); }, errSecItemNotFound},
        {"add after delete", [&] { return SecItemAdd(withData(a, "dG9rZW4="), nullptr); },
         errSecSuccess},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.call(), s.status) << s.name;
    }
    EXPECT_EQ(find("YN_QXRPCL_FTYNEK_HNFJ", "UUID"), "token");
    EXPECT_EQ(find("another-service", "UUID"), "token");
}

TEST_F(SecItemTest, UpdateChangesDataAndKeepsOtherItems) {
    ASSERT_EQ(SecItemAdd(withData(query("svc", "one"), "c2VjcmV0"), nullptr), errSecSuccess);
    ASSERT_EQ(SecItemAdd(withData(query("svc", "two"), "c2VjcmV0"), nullptr), errSecSuccess);
    ASSERT_EQ(SecItemUpdate(query("svc", "one"), {{kSecValueData, "bmV3ZXI="}}), errSecSuccess);
    EXPECT_EQ(find("svc", "one"), "newer");
    EXPECT_EQ(find("svc", "two"), "secret");
}

TEST_F(SecItemTest, ResultCarriesDataAndAttributesAsAsked) {
    JsonValue item = withData(query("svc", "acct"), "c2VjcmV0");
    item[kSecAttrGeneric] = "generic";
    item[kSecAttrAccessGroup] = "group.ignored";
    ASSERT_EQ(SecItemAdd(item, nullptr), errSecSuccess);

    struct Case {
        const char* name;
        bool data;
        bool attributes;
    } cases[] = {{"data", true, false},
                 {"attributes", false, true},
                 {"both", true, true},
                 {"neither", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecItemResult result;
        ASSERT_EQ(
            SecItemCopyMatching(returning(query("svc", "acct"), c.data, c.attributes), &result),
            errSecSuccess);
        EXPECT_EQ(result.data.has_value(), c.data);
        if (c.data) {
            EXPECT_EQ(result.data->toString(), "secret");
        }
        EXPECT_EQ(result.attributes.is_object(), c.attributes);
        if (c.attributes) {
            EXPECT_EQ(result.attributes[kSecAttrAccount], "acct");
            EXPECT_EQ(result.attributes[kSecAttrService], "svc");
            EXPECT_EQ(result.attributes[kSecAttrGeneric], "generic");
            EXPECT_FALSE(result.attributes.contains(kSecValueData));
            EXPECT_FALSE(result.attributes.contains(kSecAttrAccessGroup));
        }
    }
    // A query naming a stored attribute with another value does not match.
    JsonValue byGeneric = query("svc", "acct");
    byGeneric[kSecAttrGeneric] = "different";
    EXPECT_EQ(SecItemCopyMatching(byGeneric, nullptr), errSecItemNotFound);
    // A query without account matches on service alone.
    EXPECT_EQ(SecItemCopyMatching({{kSecClass, kSecClassGenericPassword}, {kSecAttrService, "svc"}},
                                  nullptr),
              errSecSuccess);
}

TEST_F(SecItemTest, InvalidArguments) {
    const JsonValue noClass = {{kSecAttrService, "svc"}, {kSecAttrAccount, "acct"}};
    JsonValue otherClass = query("svc", "acct");
    otherClass[kSecClass] = "inet";
    struct Case {
        const char* name;
        std::function<OSStatus()> call;
    } cases[] = {
        {"add without class", [&] { return SecItemAdd(noClass, nullptr); }},
        {"add with another class", [&] { return SecItemAdd(otherClass, nullptr); }},
        {"add with data that is not base64",
         [&] { return SecItemAdd(withData(query("svc", "acct"), "not base64!"), nullptr); }},
        {"add with data that is not text",
         [&] {
             JsonValue q = query("svc", "acct");
             q[kSecValueData] = 5;
             return SecItemAdd(q, nullptr);
         }},
        {"add with a numeric account",
         [&] {
             JsonValue q = query("svc", "acct");
             q[kSecAttrAccount] = 7;
             return SecItemAdd(q, nullptr);
         }},
        {"find without class", [&] { return SecItemCopyMatching(noClass, nullptr); }},
        {"find with an unsupported limit",
         [&] {
             JsonValue q = query("svc", "acct");
             q[kSecMatchLimit] = "m_LimitAll";
             return SecItemCopyMatching(q, nullptr);
         }},
        {"update of the class",
         [&] {
             return SecItemUpdate(query("svc", "acct"), {{kSecClass, "inet"}});
         }},
        {"delete without class", [&] { return SecItemDelete(noClass); }},
        {"query not an object", [&] { return SecItemDelete(JsonValue::array()); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), errSecParam) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(keychainFile())) << "a refused call wrote the file";
}

TEST_F(SecItemTest, FileIsPrivateAndWrittenWhole) {
    ASSERT_EQ(SecItemAdd(withData(query("svc", "acct"), "c2VjcmV0"), nullptr), errSecSuccess);
    const std::string path = keychainFile();
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(harness_.home() + "/Library/Keychains"), 0700u);
    ASSERT_EQ(SecItemUpdate(query("svc", "acct"), {{kSecValueData, "bmV3ZXI="}}), errSecSuccess);
    EXPECT_EQ(modeOf(path), 0600u) << "mode after a rewrite";

    // Only the keychain file is left in the folder (no temporary files).
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(harness_.home() + "/Library/Keychains")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"keychain.json"});

    std::ifstream in(path);
    const JsonValue doc = JsonValue::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    ASSERT_EQ(doc["items"].size(), 1u);
    EXPECT_EQ(doc["items"][0][kSecValueData], "bmV3ZXI=");
}

// Every call reads the file of the current home, so items persist across
// calls and follow the home when it changes.
TEST_F(SecItemTest, PersistsPerHome) {
    ASSERT_EQ(SecItemAdd(withData(query("svc", "acct"), "c2VjcmV0"), nullptr), errSecSuccess);
    const std::string otherHome = harness_.home() + "/other-home";
    ASSERT_TRUE(std::filesystem::create_directory(otherHome));
    {
        ScopedEnv env("PHONECLIENT_HOME", otherHome.c_str());
        EXPECT_EQ(find("svc", "acct"), std::nullopt);
        ASSERT_EQ(SecItemAdd(withData(query("svc", "acct"), "dG9rZW4="), nullptr), errSecSuccess);
        EXPECT_EQ(find("svc", "acct"), "token");
        EXPECT_TRUE(std::filesystem::exists(otherHome + "/Library/Keychains/keychain.json"));
    }
    EXPECT_EQ(find("svc", "acct"), "secret");

    // An item written by hand in the stored format is found too.
    std::ofstream(keychainFile(), std::ios::trunc)
        << R"({"items":[{"class":"genp","svce":"hand","acct":"made","v_Data":"dG9rZW4="}]})";
    EXPECT_EQ(find("hand", "made"), "token");
    EXPECT_EQ(find("svc", "acct"), std::nullopt);
}

TEST_F(SecItemTest, CorruptFileReadsEmptyAndIsReplaced) {
    const char* corrupt[] = {"{ not json", "[1, 2, 3]", R"({"items": "none"})", ""};
    for (const char* text : corrupt) {
        SCOPED_TRACE(text);
        ASSERT_EQ(SecItemAdd(withData(query("svc", "old"), "c2VjcmV0"), nullptr), errSecSuccess);
        std::ofstream(keychainFile(), std::ios::trunc) << text;
        EXPECT_EQ(SecItemCopyMatching(query("svc", "old"), nullptr), errSecItemNotFound);
        EXPECT_EQ(SecItemDelete(query("svc", "old")), errSecItemNotFound);
        ASSERT_EQ(SecItemAdd(withData(query("svc", "new"), "dG9rZW4="), nullptr), errSecSuccess);
        EXPECT_EQ(find("svc", "new"), "token");
        std::ifstream in(keychainFile());
        const JsonValue doc = JsonValue::parse(in, nullptr, false);
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc["items"].size(), 1u);
        EXPECT_EQ(modeOf(keychainFile()), 0600u);
    }
}

// Concurrent adds from several threads must not lose each other's items.
TEST_F(SecItemTest, ConcurrentAddsAreAllKept) {
    constexpr int kThreads = 6;
    constexpr int kPerThread = 8;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string account = std::to_string(t) + "-" + std::to_string(i);
                if (SecItemAdd(withData(query("svc", account), "c2VjcmV0"), nullptr) !=
                    errSecSuccess) {
                    ++failures[t];
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            const std::string account = std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(find("svc", account), "secret") << account;
        }
    }
}

}  // namespace
