/*
 * Downloads a two-file model from a local fake hub and checks the status events, the files on disk
 * and the requests the hub received. A run lists the snapshot, fetches each file into a ".part"
 * beside its final name, verifies it, renames it and at last writes model.json, which marks the
 * model as ready. Faults given to the hub break one of those steps, and a second run then shows
 * what is reused. Hub, manager and recorded events are shared through the fixture, so tests clear
 * the recorded requests before counting those of a later run.
 */
#include "meetings/model_manager.hpp"

#include "fakes/fake_application.hpp"
#include "fakes/nested_json.hpp"
#include "fakes/scoped_env.hpp"
#include "hub_provisioning.hpp"
#include "test_support.hpp"

#include "support/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace norvalesk::meetings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fake hub and the manager both use this pin, so repository and revision agree between the
// listing and the requests.
const ModelPin pin{"owner/parakeet-test", "89abcdef0123456789abcdef0123456789abcdef"};
// 1,572,864 is 3 × 524,288, so the encoder has 1,585,209 bytes and the whole snapshot 1,585,509.
// The odd remainder keeps the end of the file from falling on a progress step.
constexpr std::uint64_t encoder_size = 1572864 + 12345; // three progress steps and a bit
constexpr std::uint64_t vocab_size = 300;
constexpr std::uint64_t snapshot_size = encoder_size + vocab_size;

std::string file_digest(const fs::path& file) {
    const auto bytes = testing::read_bytes(file);
    // Lower-case hex is the form the hub reports, so the two digests can be compared as strings.
    return support::hex_lower(support::sha256({bytes.data(), bytes.size()}));
}

// A snapshot of two files, "vocab.txt" without a hash and the LFS file "onnx/encoder.onnx" last,
// beside listing entries that must never be fetched.
Json hub_config(Json faults = Json::array(), Json file_overrides = Json::object()) {
    Json encoder = {{"path", "onnx/encoder.onnx"}, {"size", encoder_size}};
    // Overrides replace or add single fields of the encoder entry, for example a listed size that
    // differs from the real one.
    encoder.update(file_overrides);
    // The extra entries are a directory, a path climbing out of the model folder and a path that
    // is a number. A run must skip all three and still succeed.
    return {
        {"repo", pin.repository},
        {"revision", pin.revision},
        {"files", Json::array({{{"path", "vocab.txt"}, {"size", vocab_size}, {"lfs", false}}, encoder})},
        {"extraEntries", Json::array({{{"type", "directory"}, {"path", "onnx"}, {"size", 0}},
                                      {{"type", "file"}, {"path", "../escape.bin"}, {"size", 4}},
                                      {{"type", "file"}, {"path", 17}, {"size", 4}}})},
        {"faults", std::move(faults)},
    };
}

// Adds shortcuts for the encoder, the larger file and the one most faults are aimed at.
class ModelDownload : public testing::HubProvisioningTest {
protected:
    ModelDownload() : HubProvisioningTest(meetings::pin) {}

    int listing_requests() {
        int count = 0;
        // Listing requests are recognised by the API prefix of their path, so downloads of files
        // do not count.
        for (const auto& request : hub->requests())
            if (request["path"].get<std::string>().starts_with("/api/models/")) ++count;
        return count;
    }
    fs::path directory() const { return manager->model_directory(); }
    fs::path encoder() const { return directory() / "onnx" / "encoder.onnx"; }
    // The partial lives in the same folder as the finished file, so completing it takes no more
    // than a rename.
    fs::path encoder_partial() const { return directory() / "onnx" / "encoder.onnx.part"; }
};

TEST_F(ModelDownload, AFullRunReportsProgressAtLeastEvery512KiBAndEndsReady) {
    start_hub(hub_config());
    const ModelStatus ready{ModelState::Ready, snapshot_size, snapshot_size, std::nullopt};
    EXPECT_EQ(provision_once(), ready);
    EXPECT_EQ(models::inspect(directory(), pin), ready);
    EXPECT_EQ(file_digest(encoder()), hub->sha256_of("onnx/encoder.onnx"));
    EXPECT_EQ(fs::file_size(directory() / "vocab.txt"), vocab_size);
    EXPECT_FALSE(fs::exists(encoder_partial()));
    // If the climbing entry were followed, "../escape.bin" would land here, one level above the
    // model directory.
    EXPECT_FALSE(fs::exists(folder.path() / "models" / "escape.bin"));
    // The "-" after a name stands for a request without a range. A resumed one shows its range
    // there instead.
    EXPECT_EQ(file_requests(), (std::vector<std::string>{"vocab.txt -", "encoder.onnx -"}));

    const auto events = published();
    // One step covers at most 589,824 bytes, so two reach no further than 1,179,648 and the total
    // of 1,585,509 needs at least three. With the opening and the ready event that makes five.
    ASSERT_GE(events.size(), 5u);
    // The first event comes before the listing has been read, so the total is still 0.
    EXPECT_EQ(events.front(), (ModelStatus{ModelState::Downloading, 0, 0, std::nullopt}));
    EXPECT_EQ(events.back(), ready);
    std::uint64_t previous = 0;
    // The first and last events are checked separately; those between must strictly increase and
    // already know the total.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].state, ModelState::Downloading);
        EXPECT_EQ(events[i].bytes_total, snapshot_size);
        EXPECT_GT(events[i].bytes_done, previous);
        // One step plus at most one read of the body.
        EXPECT_LE(events[i].bytes_done - previous, 524288u + 65536u);
        previous = events[i].bytes_done;
    }
    EXPECT_EQ(previous, snapshot_size) << "the count reaching the total is reported";

    const auto manifest_bytes = testing::read_bytes(directory() / "model.json");
    const std::string manifest_text(manifest_bytes.begin(), manifest_bytes.end());
    // The layout is pinned as text: indented by two spaces, closed without a final newline, and
    // with a time ending in "Z" as its last value.
    EXPECT_TRUE(manifest_text.starts_with("{\n  \"repo\": ")) << manifest_text;
    EXPECT_TRUE(manifest_text.ends_with("Z\"\n}")) << manifest_text;
    const auto manifest = Json::parse(manifest_text);
    EXPECT_EQ(manifest["repo"], pin.repository);
    EXPECT_EQ(manifest["revision"], pin.revision);
    // The hash of vocab.txt is null because the listing does not mark it as an LFS file. The
    // encoder's entry carries the hash the hub reported.
    EXPECT_EQ(manifest["files"], Json::parse(R"([{"path":"vocab.txt","size":300,"sha256":null},
        {"path":"onnx/encoder.onnx","size":)" + std::to_string(encoder_size) + R"(,"sha256":")" +
                                             hub->sha256_of("onnx/encoder.onnx") + R"("}])"));

    // Ready: nothing is asked of the hub again.
    hub->clear_requests();
    // Requests and events are both cleared, so whatever is recorded from here on belongs to this
    // call.
    app.events.clear();
    EXPECT_TRUE(manager->provision(app).has_value());
    EXPECT_TRUE(app.events.empty());
    EXPECT_EQ(hub->requests().size(), 0u);
}

TEST_F(ModelDownload, ARunOverCompleteFilesOnlyListsAndRewritesTheManifest) {
    start_hub(hub_config());
    ASSERT_EQ(provision_once().state, ModelState::Ready);
    // Without the manifest the model no longer counts as ready, although both files are complete.
    // The next run has to list them again to find out that nothing is missing.
    fs::remove(directory() / "model.json");
    hub->clear_requests();
    const ModelStatus ready{ModelState::Ready, snapshot_size, snapshot_size, std::nullopt};
    EXPECT_EQ(provision_once(), ready);
    EXPECT_EQ(listing_requests(), 1);
    EXPECT_TRUE(file_requests().empty());
    // Files already in place produce no progress events, so the opening event is followed directly
    // by the ready one.
    EXPECT_EQ(published(), (std::vector<ModelStatus>{{ModelState::Downloading, 0, 0, std::nullopt}, ready}));
}

TEST_F(ModelDownload, AConnectionCutMidFileIsResumedWithARange) {
    // The fault applies once, so the first run fails and the second gets an undisturbed
    // connection.
    start_hub(hub_config(Json::array({{{"route", "file"}, {"path", "onnx/encoder.onnx"}, {"kind", "cut"},
                                       {"afterBytes", 700000}, {"times", 1}}})));
    const auto failed = provision_once();
    ASSERT_EQ(failed.state, ModelState::Error);
    EXPECT_TRUE(failed.error->starts_with("a conexão caiu em onnx/encoder.onnx (")) << *failed.error;
    // The last progress figures stay with the error, which stays until the next run.
    EXPECT_EQ(failed.bytes_total, snapshot_size);
    // The last event is the error itself, so the one before it holds the final progress figures.
    EXPECT_EQ(failed.bytes_done, published()[published().size() - 2].bytes_done);
    EXPECT_EQ(manager->status(), failed);
    // The error lives in the manager. Judged from disk alone, a model without its manifest is just
    // absent.
    EXPECT_EQ(models::inspect(directory(), pin).state, ModelState::Absent);
    const auto held = fs::file_size(encoder_partial());
    EXPECT_GT(held, 0u);
    // The partial may be shorter than the 700,000 bytes sent, since not everything sent need have
    // been received when the connection dropped.
    EXPECT_LE(held, 700000u);

    hub->clear_requests();
    EXPECT_EQ(provision_once(), (ModelStatus{ModelState::Ready, snapshot_size, snapshot_size, std::nullopt}));
    // vocab.txt was completed in the first run and is not requested again. The range starts at the
    // size of the partial, so a partial of 655,360 bytes asks for "bytes=655360-".
    EXPECT_EQ(file_requests(), (std::vector<std::string>{"encoder.onnx bytes=" + std::to_string(held) + "-"}));
    EXPECT_EQ(file_digest(encoder()), hub->sha256_of("onnx/encoder.onnx"));
    // During the resumed file only the bytes of this request count.
    for (const auto& event : published()) {
        if (event.state == ModelState::Downloading) {
            // With 700,000 bytes held, for example, the count during the second run may not pass
            // 885,509. The full size appears again in the ready event.
            EXPECT_LE(event.bytes_done, snapshot_size - held);
        }
    }
}

TEST_F(ModelDownload, AResumedRequestAppendsOn206AndStartsOverOn200) {
    struct Case {
        std::string name;
        // A null value means that the second run meets no fault.
        Json second_run_fault;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"206 appends", Json(), std::nullopt},
        {"200 starts over", {{"route", "file"}, {"path", "onnx/encoder.onnx"}, {"kind", "ignoreRange"}, {"times", 1}},
         std::nullopt},
        {"206 from another byte", {{"route", "file"}, {"path", "onnx/encoder.onnx"}, {"kind", "wrongRangeStart"}},
         "o download de onnx/encoder.onnx falhou (o hub respondeu com outro intervalo que não bytes=1000-)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder and starting a new hub gives each case the same beginning: a first
        // run that leaves exactly 1000 bytes.
        fs::remove_all(folder.path() / "models");
        start_hub(hub_config(Json::array({{{"route", "file"}, {"path", "onnx/encoder.onnx"}, {"kind", "truncate"},
                                           {"bytes", 1000}, {"times", 1}}})));
        const auto failed = provision_once();
        EXPECT_EQ(failed.error, "onnx/encoder.onnx chegou incompleto (1000/" + std::to_string(encoder_size) +
                                    " bytes) — tente de novo");
        EXPECT_EQ(fs::file_size(encoder_partial()), 1000u);
        if (!c.second_run_fault.is_null()) hub->add_fault(c.second_run_fault);
        // The requests of the first run are dropped, so the range seen below is that of the
        // second.
        hub->clear_requests();
        const auto second = provision_once();
        EXPECT_EQ(file_requests(), (std::vector<std::string>{"encoder.onnx bytes=1000-"}));
        if (c.error) {
            EXPECT_EQ(second.error, c.error);
            // Bytes from another position would corrupt the partial if appended, so the answer is
            // refused before anything is written.
            EXPECT_EQ(fs::file_size(encoder_partial()), 1000u) << "the partial is left as it was";
            continue;
        }
        EXPECT_EQ(second.state, ModelState::Ready);
        EXPECT_EQ(file_digest(encoder()), hub->sha256_of("onnx/encoder.onnx"));
        // Had the full answer of the 200 case been appended to the partial, the file would be 1000
        // bytes too long.
        EXPECT_EQ(fs::file_size(encoder()), encoder_size);
    }
}

TEST_F(ModelDownload, ACompletePartialIsVerifiedWithoutAskingTheHub) {
    start_hub(hub_config());
    ASSERT_EQ(provision_once().state, ModelState::Ready);
    fs::remove(directory() / "model.json");

    // Left by a run that stopped between its last write and the rename.
    fs::rename(encoder(), encoder_partial());
    hub->clear_requests();
    EXPECT_EQ(provision_once().state, ModelState::Ready);
    EXPECT_TRUE(file_requests().empty());
    EXPECT_EQ(file_digest(encoder()), hub->sha256_of("onnx/encoder.onnx"));

    // The same with one byte changed: refused and removed, so the next run starts from byte 0.
    fs::remove(directory() / "model.json");
    fs::rename(encoder(), encoder_partial());
    {
        // Opening for both reading and writing keeps the content, so the length stays the same and
        // the hash is what has to catch the change. The scope closes the file, and so flushes it,
        // before the run reads it.
        std::fstream file(encoder_partial(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        file.put('\x5a' ^ static_cast<char>(hub->sha256_of("onnx/encoder.onnx")[0]));
    }
    const auto failed = provision_once();
    ASSERT_EQ(failed.state, ModelState::Error);
    EXPECT_TRUE(failed.error->starts_with("onnx/encoder.onnx não bate com o checksum do LFS (esperado " +
                                          hub->sha256_of("onnx/encoder.onnx") + ", veio "))
        << *failed.error;
    // A complete file with a wrong hash cannot be mended by resuming, so keeping it would make
    // every later run fail in the same way.
    EXPECT_FALSE(fs::exists(encoder_partial()));

    // A partial longer than the listed file is no prefix of it: fetched again from byte 0.
    testing::write_bytes(encoder_partial(), std::vector<unsigned char>(encoder_size + 5, 7));
    hub->clear_requests();
    EXPECT_EQ(provision_once().state, ModelState::Ready);
    // The "-" shows that the request carried no range, so the oversized partial was not used as a
    // starting point.
    EXPECT_EQ(file_requests(), (std::vector<std::string>{"encoder.onnx -"}));
    EXPECT_EQ(file_digest(encoder()), hub->sha256_of("onnx/encoder.onnx"));
}

TEST_F(ModelDownload, EveryFailureEndsTheRunWithItsText) {
    const std::string zeros(64, '0');
    // Fills in the route and path, so a case states just the kind of fault and its numbers.
    const auto encoder_fault = [](Json fault) {
        fault["route"] = "file";
        fault["path"] = "onnx/encoder.onnx";
        return fault;
    };
    // A partial is kept when its bytes can still be continued, as after a short body. It must be
    // gone when the content is wrong or too long, or when none arrived.
    enum class Partial { None, Kept };
    struct Case {
        std::string name;
        Json faults;
        Json overrides;
        std::string text; // a trailing "*" matches any rest
        Partial partial;
    };
    // In the UTF-8 case the hex stands for an opening bracket, a quote and then 0xFF, which is
    // never valid in UTF-8, so the error names byte 2 counting from 0. The case listing 1000 bytes
    // also turns LFS off, leaving the size as the check that stops the download.
    const std::vector<Case> cases = {
        {"wrong hash", Json::array(), {{"listedSha256", zeros}},
         "onnx/encoder.onnx não bate com o checksum do LFS (esperado " + zeros + ", veio *", Partial::None},
        {"file 404", Json::array({encoder_fault({{"kind", "status"}, {"status", 404}})}), Json::object(),
         "o download de onnx/encoder.onnx falhou (HTTP 404)", Partial::None},
        {"listing 500", Json::array({{{"route", "listing"}, {"kind", "status"}, {"status", 500}}}), Json::object(),
         "a API do Hugging Face não respondeu (HTTP 500)", Partial::None},
        {"listing not JSON", Json::array({{{"route", "listing"}, {"kind", "body"}, {"body", "[{"}}}), Json::object(),
         "a resposta do Hugging Face não é JSON: *", Partial::None},
        {"listing nested too deep",
         Json::array({{{"route", "listing"}, {"kind", "body"}, {"body", testing::nested_arrays(max_json_depth + 1)}}}),
         Json::object(), "a resposta do Hugging Face aninha mais de 512 níveis", Partial::None},
        {"listing not UTF-8", Json::array({{{"route", "listing"}, {"kind", "body"}, {"body", "5b22ff225d"}, {"encoding", "hex"}}}),
         Json::object(), "a resposta do Hugging Face veio truncada: UTF-8 inválido no byte 2", Partial::None},
        {"listing without files", Json::array({{{"route", "listing"}, {"kind", "body"}, {"body", R"([{"type":"directory","path":"x"}])"}}}),
         Json::object(), "a API do Hugging Face não descreveu nenhum arquivo para este snapshot", Partial::None},
        {"listing dropped", Json::array({{{"route", "listing"}, {"kind", "drop"}}}), Json::object(),
         "a API do Hugging Face não respondeu (*", Partial::None},
        {"short body", Json::array({encoder_fault({{"kind", "truncate"}, {"bytes", 4096}})}), Json::object(),
         "onnx/encoder.onnx chegou incompleto (4096/" + std::to_string(encoder_size) + " bytes) — tente de novo", Partial::Kept},
        {"more bytes than listed", Json::array({encoder_fault({{"kind", "extraBytes"}, {"bytes", 10}})}), Json::object(),
         "onnx/encoder.onnx chegou maior que o tamanho listado (" + std::to_string(encoder_size) + " bytes) — tente de novo",
         Partial::None},
        {"listed size smaller than the file", Json::array(), {{"listedSize", 1000}, {"lfs", false}},
         "onnx/encoder.onnx chegou maior que o tamanho listado (1000 bytes) — tente de novo", Partial::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A partial or finished vocab.txt from the case before would change what this run
        // requests, so each case starts without a model folder.
        fs::remove_all(folder.path() / "models");
        start_hub(hub_config(c.faults, c.overrides));
        const auto failed = provision_once();
        ASSERT_EQ(failed.state, ModelState::Error);
        // For a text ending in "*" the star is cut off and the rest compared as a prefix. This
        // serves messages whose end varies, such as the digest actually found.
        if (c.text.ends_with('*'))
            EXPECT_TRUE(failed.error->starts_with(c.text.substr(0, c.text.size() - 1))) << *failed.error;
        else
            EXPECT_EQ(*failed.error, c.text);
        EXPECT_EQ(fs::exists(encoder_partial()), c.partial == Partial::Kept);
        // No failure may leave the encoder under its final name or write a manifest, since either
        // could pass for a finished download.
        EXPECT_FALSE(fs::exists(encoder()));
        EXPECT_FALSE(fs::exists(directory() / "model.json"));
        // The error is also the last event published, so listeners and callers of status() end up
        // with the same answer.
        EXPECT_EQ(published().back(), failed);
    }
}

TEST_F(ModelDownload, RedirectsAreFollowedOnlyToHttpsOrLoopback) {
    struct Case {
        std::string name;
        std::string location;
        std::optional<std::string> error;
    };
    // The relative location has to be resolved against the hub's own address. The refused one
    // names an address reserved for documentation, and the error quotes it in full. The endless
    // one keeps redirecting until the limit of five is passed.
    const std::vector<Case> cases = {
        {"loopback http", "{self}/cdn/onnx/encoder.onnx", std::nullopt},
        {"relative", "/cdn/onnx/encoder.onnx", std::nullopt},
        {"clear text elsewhere", "http://192.0.2.1/cdn/onnx/encoder.onnx",
         "o download de onnx/encoder.onnx falhou (endereço recusado (https é exigido fora desta máquina): "
         "http://192.0.2.1/cdn/onnx/encoder.onnx)"},
        {"endless", "/loop/0", "o download de onnx/encoder.onnx falhou (mais de 5 redirecionamentos)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.path() / "models");
        start_hub(hub_config(Json::array({{{"route", "file"}, {"path", "onnx/encoder.onnx"}, {"kind", "redirect"},
                                           {"location", c.location}}})));
        const auto status = provision_once();
        if (c.error) {
            EXPECT_EQ(status.error, c.error);
        } else {
            EXPECT_EQ(status.state, ModelState::Ready) << status.error.value_or("");
            // The digest shows that the content arrived intact through the redirect, not merely
            // that the run ended.
            EXPECT_EQ(file_digest(encoder()), hub->sha256_of("onnx/encoder.onnx"));
        }
    }
}

// A redirect from the loopback hub to an https address, trusted through SSL_CERT_FILE.
TEST_F(ModelDownload, ARedirectToHttpsIsFollowed) {
    // The certificate is made with the openssl tool, so the test is skipped where that is missing
    // instead of failing.
    if (!testing::openssl_tool_installed()) GTEST_SKIP() << "the openssl tool is not installed";
    const auto tls = testing::make_loopback_certificate(folder.path());
    ASSERT_TRUE(tls);
    // The hub is built by hand because it needs the certificate for its second, encrypted address.
    // The manager therefore has to be opened here as well, pointing at the plain origin where the
    // redirect starts.
    hub.emplace(hub_config(Json::array({{{"route", "file"}, {"path", "onnx/encoder.onnx"}, {"kind", "redirect"},
                                         {"location", "{tls}/cdn/onnx/encoder.onnx"}}})),
                folder.path(), *tls);
    ASSERT_TRUE(hub->running());
    manager = ModelManager::open(folder.path() / "models", pin, hub->origin());
    const auto status = [&] {
        // The variable must stay set until the run has ended, because the connection is made
        // during it. The lambda limits it to that time and restores the environment before the
        // checks.
        testing::ScopedEnv trust("SSL_CERT_FILE", tls->certificate.string());
        return provision_once();
    }();
    EXPECT_EQ(status.state, ModelState::Ready) << status.error.value_or("");
    EXPECT_EQ(file_digest(encoder()), hub->sha256_of("onnx/encoder.onnx"));
}

TEST_F(ModelDownload, ProvisionWhileARunIsUnderWayStartsNothing) {
    // In pieces of 65,536 bytes the encoder takes 25 writes, and a delay of 20 ms for each adds up
    // to about half a second. That leaves time for the other callers to arrive while the run is
    // still going.
    start_hub(hub_config(Json::array({{{"route", "file"}, {"path", "onnx/encoder.onnx"}, {"kind", "slow"},
                                       {"chunkBytes", 65536}, {"delayMs", 20}}})));
    std::vector<std::thread> callers;
    // Calls that find a run under way still succeed; they just start nothing.
    for (int i = 0; i < 4; ++i) callers.emplace_back([&] { EXPECT_TRUE(manager->provision(app).has_value()); });
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(manager->status().state, ModelState::Downloading);
    EXPECT_TRUE(manager->provision(app).has_value());
    // The run works in the background and publishes to the application, so the test waits for its
    // end before reading the events and counting requests.
    ASSERT_TRUE(manager->wait_until_idle(60s));
    EXPECT_EQ(manager->status(), (ModelStatus{ModelState::Ready, snapshot_size, snapshot_size, std::nullopt}));
    EXPECT_EQ(listing_requests(), 1);
    // One request for each of the two files. A second run in parallel would have doubled them.
    EXPECT_EQ(file_requests().size(), 2u);
    int starts = 0;
    // Progress events carry a count above 0, so a downloading event at 0 marks the start of a run.
    for (const auto& status : published())
        if (status.state == ModelState::Downloading && status.bytes_done == 0) ++starts;
    EXPECT_EQ(starts, 1);
}

} // namespace
} // namespace norvalesk::meetings
