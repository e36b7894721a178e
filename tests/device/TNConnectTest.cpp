/*
 * Checks the whole life of a connection against a simulated pedal: the handshake and its order of
 * requests, faults at its steps, disconnecting, the editor page, the poll behind Initialize() and
 * the counting of effect uses. The main tool is the transcript, the list of request templates the
 * pedal received, compared with a list built from the number of effects and patches and the size
 * of the list file. Through the failure tests runs one rule: a connection ends Connected with a
 * complete model, or in another state with an emptied one. State that other threads touch is read
 * under patchMutex, through atomics, or after the work has ended.
 */
#include "device/TN.h"

#include "link/CommandTable.h"
#include "link/MessageTemplates.h"
#include "support/ConnectRig.h"
#include "support/DeviceModelFixture.h"
#include "support/FixtureServer.h"
#include "support/PedalExpectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
    using namespace testing_support;
    using Clock = std::chrono::steady_clock;
    using Model = SimulatedPedal::Model;
    using T = SysExTemplate::Number;

    // The request templates the handshake sends, tried in this order to name a message.
    const std::vector<int> requestTemplates {
        T::IdentityRequest, T::EmulationModelRequest, T::EnterAsyncMode, T::EnterSyncMode, T::ExitAsyncMode, T::ExitSyncMode,
        T::PatchInfoRequest, T::FxParamInfoRequest, T::FxParamInfoNext, T::PatchLoadRequest, T::FfsInfoRead,
        T::FfsGetDescriptor, T::FfsSpace, T::FfsFind, T::FfsFindNext, T::FfsOpen, T::FfsRead, T::FfsWrite, T::FfsClose,
        T::FfsAcknowledge, T::FfsUnlink, T::FfsFlush, T::FxProductInfoRequest, T::FxGlobalDataRequest,
        T::SupportKfxRequest, T::SupportPatchRequest, T::PatchGetSelected, T::EnableAudio, T::EmulationModelSubCheck,
        T::FxEditPatchDumpRequest, T::FxDisplayParamRequest, T::Status,
    };

    // Turns what the pedal received into template numbers, in order of arrival, so that tests can
    // compare whole conversations as lists of ints.
    std::vector<int> transcript (const SimulatedPedal& pedal) { return receivedTemplates (pedal, requestTemplates, true); }

    void append (std::vector<int>& to, std::initializer_list<int> numbers) { to.insert (to.end(), numbers); }
    void repeat (std::vector<int>& to, int number, size_t times) { to.insert (to.end(), times, number); }

    // A whole file read: find (data, status, end), open, then a read and a continue per chunk, a
    // last continue and the close.
    void appendFileRead (std::vector<int>& to, size_t size)
    {
        append (to, { T::FfsFind, T::FfsAcknowledge, T::FfsFindNext, T::FfsOpen, T::FfsAcknowledge });
        // Rounds up to chunks of 760 bytes: 760 bytes need one read, 761 need two, and an empty
        // file none.
        for (size_t chunk = 0; chunk < (size + 759) / 760; ++chunk)
            append (to, { T::FfsRead, T::FfsAcknowledge });
        append (to, { T::FfsAcknowledge, T::FfsClose });
    }

    // Builds the transcript of a faultless handshake. The model changes it in just two places, the
    // emulation request after the identity and the sub check at the end; the rest grows with the
    // counts and the file size.
    std::vector<int> expectedConnect (Model model, size_t installedEffects, size_t patches, size_t listSize)
    {
        std::vector<int> expected { T::IdentityRequest };
        if (model == Model::tmx4)
            append (expected, { T::EmulationModelRequest });
        append (expected, { T::EnterAsyncMode, T::EnterSyncMode, T::PatchInfoRequest, T::FxParamInfoRequest });
        // One request more than there are effects: three effects give four.
        repeat (expected, T::FxParamInfoNext, installedEffects + 1);
        repeat (expected, T::PatchLoadRequest, patches);
        append (expected, { T::FfsInfoRead, T::FfsAcknowledge, T::FfsGetDescriptor, T::FfsAcknowledge, T::FfsSpace,
                            T::FfsAcknowledge, T::FxProductInfoRequest });
        appendFileRead (expected, listSize);
        append (expected, { T::FxGlobalDataRequest, T::SupportKfxRequest, T::SupportPatchRequest, T::PatchGetSelected,
                            T::EnableAudio });
        if (model == Model::tmx4)
            append (expected, { T::EmulationModelSubCheck });
        return expected;
    }

    // Gives the pedal recognisable values that the tests look for in the model afterwards, such as
    // a capacity of 777 or a tempo of 133. The last byte of each support block arrives as the
    // model's minLevel, 4 for the effects and 8 for the patches.
    void fillPedalData (CompletePedal& pedal)
    {
        pedal.data.setProductInfo ({ .dspCapacity = 777, .reserved = 1, .effectsPerScreen = 4, .tunerNoteStyle = 1 });
        pedal.data.setGlobalData ({ .tempo = 133, .values = { 1, 0, 5, 2, 1, 1, 0, 50, 60, 1 } });
        pedal.data.setKfxSupport ({ .groupMask = 1, .levelMask = 3, .levels = { 9, 9 }, .lastByte = 4 });
        pedal.data.setPatchSupport ({ .groupMask = 1, .levelMask = 1, .levels = {}, .lastByte = 8 });
        pedal.patches.setSelected (3);
    }

    struct TNConnectTest : ::testing::TestWithParam<Model>
    {
    };

    // The states the listeners are told of, in order.
    class StateRecorder : public TonvaraDeviceDelegate
    {
    public:
        // Registers in the constructor's body, when the mutex and the list already exist, since a
        // report may come from another thread at once. Declare it after the rig, so that it is
        // removed while the model still lives.
        explicit StateRecorder (TN& model_) : model (model_) { model.addListener (this); }
        ~StateRecorder() override { model.removeListener (this); }

        void deviceStateChanged() override
        {
            const std::scoped_lock lock (mutex);
            // Records the state as it is during the callback, which is why the order of the list
            // is the order of the reports.
            states.push_back (model.getState());
        }

        std::vector<DeviceState> seen() const
        {
            const std::scoped_lock lock (mutex);
            return states;
        }

    private:
        TN& model;
        mutable std::mutex mutex;
        std::vector<DeviceState> states;
    };
}

TEST_P (TNConnectTest, AConnectSendsEveryStepInOrderAndFillsTheModel)
{
    ConnectRig::Options options;
    options.model = GetParam();
    options.patchCount = 12;
    ConnectRig rig (options);
    // Makes a message the simulated pedal does not expect fail the test, beyond what the
    // comparison of transcripts finds.
    failOnUnexpectedMessages (rig.pedal.pedal);
    fillPedalData (rig.pedal);
    auto& model = *rig.model;

    ASSERT_TRUE (rig.connect()) << model.getLastError();
    EXPECT_EQ (model.getState(), DeviceState::Connected);

    // The size decides how many reads the transcript contains, so it is taken from the pedal's
    // file and not written here as a number.
    const auto listSize = rig.pedal.files.getFile (TN::kfxListFileName)->size();
    const auto expected = expectedConnect (GetParam(), 3, 12, listSize);
    // The sub check is queued without waiting: give it the time to go out.
    rig.pedal.pedal.waitForReceivedCount (expected.size(), ampleWaitMs);
    EXPECT_EQ (transcript (rig.pedal.pedal), expected);

    // Identity, globals, support blocks, the file system and the effects are in the model.
    EXPECT_EQ (model.deviceId.load(), rig.pedal.pedal.getSettings().deviceId);
    EXPECT_EQ (model.firmwareVersion, "1.10");
    EXPECT_EQ (model.dspCapacity.load(), 777);
    EXPECT_EQ (model.tempo.load(), 133);
    EXPECT_EQ (model.monitorBalance.load(), 50);
    EXPECT_TRUE (model.autoSave.load());
    EXPECT_EQ (model.kfxSupport.minLevel, 4);
    EXPECT_EQ (model.patchSupport.minLevel, 8);
    EXPECT_GT (model.fsInfo.totalSpace, 0u);
    EXPECT_EQ (model.kfxListFile.getSize(), listSize);
    ASSERT_EQ (model.installedEffects.size(), 3u);
    for (const auto& effect : rig.settings.effects)
    {
        const auto* installed = model.installedEffects.getById (effect.effectId);
        ASSERT_NE (installed, nullptr) << effect.fileName;
        EXPECT_EQ (installed->installState, KfxInstallState::installed);
        EXPECT_EQ (installed->versionText, "1.00");
    }
    EXPECT_TRUE (model.effectInfoRead.load());

    // Every patch and the one selected on the pedal.
    {
        // The braces end the lock before the remaining checks, one of which waits for a
        // notification.
        const std::scoped_lock lock (model.patchMutex);
        ASSERT_EQ (model.patchTable.patches.size(), 12u);
        EXPECT_EQ (model.patchTable.patches[7].name, "P7");
        EXPECT_EQ (model.patchTable.editingIndex, 3u);
    }
    // Each effect is used by the patches that name it (12 patches over 3 effects).
    EXPECT_EQ (model.installedEffects.getById (0x01000010)->useCount, 4u);

    const auto states = rig.listener.names();
    // Looks only for the presence of the name, because other notifications may stand before or
    // after it.
    EXPECT_NE (std::find (states.begin(), states.end(), "modelVersionReceived"), states.end());
    EXPECT_TRUE (rig.listener.waitFor ("deviceContentsChanged"));
}

INSTANTIATE_TEST_SUITE_P (BothModels, TNConnectTest, ::testing::Values (Model::vornRSeries, Model::tmx4),
                          [] (const auto& test) { return test.param == Model::tmx4 ? "TMX4" : "VornRSeries"; });

TEST (TNConnect, OnlyTheTmx4AsksForItsEmulation)
{
    for (const auto model : { Model::vornRSeries, Model::tmx4 })
    {
        ConnectRig::Options options;
        options.model = model;
        ConnectRig rig (options);
        rig.pedal.data.setEmulatedModel (0x42);
        ASSERT_TRUE (rig.connect()) << rig.model->getLastError();
        const bool tmx4 = model == Model::tmx4;
        EXPECT_EQ (rig.model->emulatedModel.load(), tmx4 ? 0x42u : TN::noEmulatedModel);
        // For the TMX-4 this gives the queued sub check time to arrive. For the other pedal no
        // further message is due, so 50 ms is only a short chance for a wrong one to show. The
        // result of the wait is ignored, as the counts below decide.
        rig.pedal.pedal.waitForReceivedCount (rig.pedal.pedal.getReceivedCount() + 1, tmx4 ? ampleWaitMs : 50);
        const auto sent = transcript (rig.pedal.pedal);
        EXPECT_EQ (std::count (sent.begin(), sent.end(), int (T::EmulationModelRequest)), tmx4 ? 1 : 0);
        EXPECT_EQ (std::count (sent.begin(), sent.end(), int (T::EmulationModelSubCheck)), tmx4 ? 1 : 0);
    }
}

TEST (TNConnect, ARefusedModeSwitchEndsInErrorWithTheExactTextAndAnEmptyModel)
{
    ConnectRig rig;
    // The pedal answers this one request with status 5, which the model words as "Timeout" in its
    // error text; it is an answer and not a missing reply.
    rig.pedal.pedal.setStatusCode (T::EnterSyncMode, 5);
    auto& model = *rig.model;
    // Declared after the rig and before the connect, so it sees the first state change and is
    // removed before the model goes.
    StateRecorder states (model);

    EXPECT_FALSE (rig.connect());
    EXPECT_EQ (model.getState(), DeviceState::Error);
    const auto errors = model.getErrors();
    // Searches the whole list, since further errors may have been recorded around this one.
    EXPECT_NE (std::find (errors.begin(), errors.end(), "ERROR in command response : Enter Sync mode - Error: Timeout"), errors.end());

    // The handshake stopped there, and left nothing of what it had read.
    const auto sent = transcript (rig.pedal.pedal);
    // The refused request is the last one: nothing was sent after it, neither a further step nor
    // an exit from the mode already entered.
    EXPECT_EQ (sent, (std::vector<int> { T::IdentityRequest, T::EnterAsyncMode, T::EnterSyncMode }));
    // What the identity reply had filled in has to be gone again.
    EXPECT_EQ (model.deviceId.load(), 0u);
    EXPECT_EQ (model.firmwareVersion, "");
    EXPECT_TRUE (model.installedEffects.empty());

    // The listeners saw Loading, the state before it, then Error.
    EXPECT_EQ (states.seen(), (std::vector<DeviceState> { DeviceState::Loading, DeviceState::Offline, DeviceState::Error }));
}

TEST (TNConnect, ASilentPedalFailsAtTheIdentityStepAfterItsTimeOut)
{
    ConnectRig::Options options;
    // Short, to keep the test quick, but long enough to be told apart from a failure that does not
    // wait at all.
    options.timings.link.identityReplyTimeoutMs = 300;
    ConnectRig rig (options);
    rig.pedal.pedal.setFault ({ .kind = PedalFaultKind::noReply });

    const auto start = Clock::now();
    EXPECT_FALSE (rig.connect());
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
    // The lower bound proves that the time-out was waited for; the upper one allows three seconds
    // for a slow machine.
    EXPECT_GE (elapsed, 300);
    EXPECT_LT (elapsed, 300 + 3000);
    EXPECT_EQ (rig.model->getState(), DeviceState::Error);
    // A single request, so the identity step is not repeated after its time-out.
    EXPECT_EQ (transcript (rig.pedal.pedal), (std::vector<int> { T::IdentityRequest }));
    const auto errors = rig.model->getErrors();
    EXPECT_NE (std::find (errors.begin(), errors.end(), "ERROR connecting : ERROR executing command : Identity - Timeout"), errors.end())
        << rig.model->getLastError();
}

namespace
{
    // One fault at one place: skip is the number of matching requests answered normally before the
    // spoiled one, so skip 2 spoils the third.
    struct FaultCase
    {
        int requestTemplate;
        PedalFaultKind kind;
        int skip = 0;
    };

    // Used in the names of the generated tests, which GoogleTest limits to letters, digits and
    // underscores.
    std::string kindName (PedalFaultKind kind)
    {
        switch (kind)
        {
            case PedalFaultKind::noReply: return "noReply";
            case PedalFaultKind::lateReply: return "lateReply";
            case PedalFaultKind::duplicatedReply: return "duplicatedReply";
            case PedalFaultKind::truncatedReply: return "truncatedReply";
            case PedalFaultKind::wrongDeviceByte: return "wrongDeviceByte";
            case PedalFaultKind::unplugMidExchange: return "unplugMidExchange";
            case PedalFaultKind::none: break;
        }
        return "none";
    }

    // Gives 144 cases: five kinds, each at 21 steps and at seven places of the continue request,
    // plus four unplugs.
    std::vector<FaultCase> faultCases()
    {
        // Every request of the handshake; the continue request is spoiled at each of its places.
        const std::vector<int> steps { T::IdentityRequest, T::EnterAsyncMode, T::EnterSyncMode, T::PatchInfoRequest,
                                       T::FxParamInfoRequest, T::FxParamInfoNext, T::PatchLoadRequest, T::FfsInfoRead,
                                       T::FfsGetDescriptor, T::FfsSpace, T::FxProductInfoRequest, T::FfsFind, T::FfsFindNext,
                                       T::FfsOpen, T::FfsRead, T::FfsClose, T::FxGlobalDataRequest, T::SupportKfxRequest,
                                       T::SupportPatchRequest, T::PatchGetSelected, T::EnableAudio };
        std::vector<FaultCase> cases;
        for (const auto kind : { PedalFaultKind::noReply, PedalFaultKind::truncatedReply, PedalFaultKind::wrongDeviceByte,
                                 PedalFaultKind::duplicatedReply, PedalFaultKind::lateReply })
        {
            for (const auto step : steps)
                cases.push_back ({ step, kind });
            // A handshake whose list file fits one chunk sends seven continues: three while the
            // file system's data is read, then one each after the find, the open and the read, and
            // a last one before the close.
            for (int skip = 0; skip < 7; ++skip)
                cases.push_back ({ T::FfsAcknowledge, kind, skip });
        }
        // Unplugging is tried at four points only: at the first request, in the effect list, in
        // the file read and near the end.
        for (const auto step : { T::IdentityRequest, T::FxParamInfoNext, T::FfsRead, T::PatchGetSelected })
            cases.push_back ({ step, PedalFaultKind::unplugMidExchange });
        return cases;
    }

    struct TNConnectFaultTest : ::testing::TestWithParam<FaultCase>
    {
    };
}

TEST_P (TNConnectFaultTest, AFaultAtAnyStepEndsConnectedWithTheWholeModelOrInErrorWithNone)
{
    const auto& c = GetParam();
    ConnectRig::Options options;
    options.model = Model::tmx4;
    // Long enough for a loaded sanitizer build to answer in time; a missing reply costs it once.
    options.timings.link.defaultReplyTimeoutMs = 1000;
    options.timings.link.identityReplyTimeoutMs = 1000;
    ConnectRig rig (options);
    fillPedalData (rig.pedal);
    // The delay of 30 ms is far below the reply time-out of 1000 ms, so a late reply still counts
    // as an answer and the connect has to succeed.
    rig.pedal.pedal.setFault ({ .kind = c.kind, .requestTemplate = c.requestTemplate, .times = 1, .skip = c.skip, .delayMs = 30 });
    auto& model = *rig.model;

    const bool ok = rig.connect();
    const auto sent = transcript (rig.pedal.pedal);
    // The fault took effect only if the request was sent more than skip times: with skip 6, the
    // pedal must have received seven of them. Otherwise the handshake met no fault and has to
    // succeed.
    const bool spoiled = std::count (sent.begin(), sent.end(), c.requestTemplate) > c.skip;
    // A patch whose data arrives cut keeps its place in the table as an entry without an image.
    const bool cutPatchKept = c.kind == PedalFaultKind::truncatedReply && c.requestTemplate == T::PatchLoadRequest;
    // A missing reply, a cut reply or an unplug has to end the connect, apart from the cut patch.
    const bool mustFail = spoiled && ! cutPatchKept
                          && (c.kind == PedalFaultKind::noReply || c.kind == PedalFaultKind::truncatedReply
                              || c.kind == PedalFaultKind::unplugMidExchange);
    // Together with mustFail this leaves some cases open: a duplicated reply, a wrong device byte
    // and the cut patch may end either way. They still have to pass one of the two complete sets
    // of checks below.
    const bool mustSucceed = ! spoiled || c.kind == PedalFaultKind::lateReply;
    if (mustFail)
    {
        EXPECT_FALSE (ok);
    }
    if (mustSucceed)
    {
        EXPECT_TRUE (ok) << model.getLastError();
    }

    // Success has to mean complete: values from early, middle and late steps are checked, so a
    // handshake that skipped a step would not pass as connected.
    if (ok)
    {
        EXPECT_EQ (model.getState(), DeviceState::Connected);
        EXPECT_EQ (model.deviceId.load(), TN::kTmx4DeviceId);
        EXPECT_EQ (model.tempo.load(), 133);
        EXPECT_EQ (model.dspCapacity.load(), 777);
        EXPECT_EQ (model.kfxSupport.minLevel, 4);
        EXPECT_EQ (model.patchSupport.minLevel, 8);
        EXPECT_EQ (model.installedEffects.size(), 3u);
        EXPECT_EQ (model.kfxListFile.getSize(), rig.pedal.files.getFile (TN::kfxListFileName)->size());
        const std::scoped_lock lock (model.patchMutex);
        EXPECT_EQ (model.patchTable.patches.size(), rig.pedal.patches.getPatchCount());
    }
    else
    {
        // Failure has to mean empty, even when the fault came at the last step and nearly
        // everything had been read.
        EXPECT_EQ (model.getState(), DeviceState::Error);
        EXPECT_EQ (model.deviceId.load(), 0u);
        EXPECT_EQ (model.firmwareVersion, "");
        EXPECT_TRUE (model.installedEffects.empty());
        EXPECT_EQ (model.kfxListFile.getSize(), 0u);
        const std::scoped_lock lock (model.patchMutex);
        EXPECT_TRUE (model.patchTable.patches.empty());
    }
}

INSTANTIATE_TEST_SUITE_P (EveryStep, TNConnectFaultTest, ::testing::ValuesIn (faultCases()),
                          [] (const auto& test)
                          {
                              // The kind, the template number and the skip together make each name
                              // unique, which GoogleTest requires, and show in a failed test's
                              // name which fault it was.
                              return kindName (test.param.kind) + "_template" + std::to_string (test.param.requestTemplate) + "_skip"
                                     + std::to_string (test.param.skip);
                          });

namespace
{
    // After a connect: the templates the pedal received from the given count on.
    std::vector<int> sentSince (const SimulatedPedal& pedal, size_t from)
    {
        // The count taken earlier with getReceivedCount() is used as an index into the transcript,
        // which relies on one entry per received message. When nothing came since, the result is
        // empty and no iterator past the end is formed.
        const auto all = transcript (pedal);
        return from < all.size() ? std::vector<int> (all.begin() + std::ptrdiff_t (from), all.end()) : std::vector<int> {};
    }

    // Tells, for each notification, whether another thread could take patchMutex meanwhile.
    class LockProbe : public TonvaraDeviceDelegate
    {
    public:
        // Registers itself at once, so a test creates the probe only after the connect if it wants
        // to hear of nothing but the disconnect.
        explicit LockProbe (TN& model_) : model (model_) { model.addListener (this); }
        ~LockProbe() override { model.removeListener (this); }

        void deviceStateChanged() override { probe(); }
        void editorLeft() override { probe(); }

        std::vector<bool> results() const
        {
            const std::scoped_lock lock (mutex);
            return free;
        }

    private:
        void probe()
        {
            bool couldLock = false;
            // The try has to come from another thread. The notifying thread may itself hold the
            // lock, and then trying again is undefined for a plain mutex and would succeed for a
            // recursive one.
            std::thread other ([&]
            {
                // Only tries, because a blocking lock would deadlock in just the case the probe is
                // to detect: the notifying thread holds the mutex and waits here in join().
                std::unique_lock lock (model.patchMutex, std::try_to_lock);
                couldLock = lock.owns_lock();
            });
            // Must come before couldLock is read; the join orders the other thread's write before
            // it.
            other.join();
            const std::scoped_lock lock (mutex);
            free.push_back (couldLock);
        }

        TN& model;
        mutable std::mutex mutex;
        std::vector<bool> free;
    };
}

TEST (TNDisconnect, LeavesBothModesEmptiesTheModelAndNeverNotifiesUnderThePatchLock)
{
    ConnectRig rig;
    ASSERT_TRUE (rig.connect());
    const auto before = rig.pedal.pedal.getReceivedCount();
    // Created after the connect, so that its results belong to Disconnect() alone.
    LockProbe probe (*rig.model);
    rig.listener.clear();

    rig.model->Disconnect();
    EXPECT_EQ (sentSince (rig.pedal.pedal, before), (std::vector<int> { T::ExitAsyncMode, T::ExitSyncMode }));
    EXPECT_EQ (rig.model->getState(), DeviceState::Disconnected);
    EXPECT_TRUE (rig.model->installedEffects.empty());
    EXPECT_EQ (rig.model->deviceId.load(), 0u);
    EXPECT_EQ (rig.model->firmwareVersion, "");
    {
        const std::scoped_lock lock (rig.model->patchMutex);
        EXPECT_TRUE (rig.model->patchTable.patches.empty());
    }
    auto names = rig.listener.names();
    std::erase (names, "deviceContentsChanged"); // the connect's, asynchronous
    EXPECT_EQ (names, (std::vector<std::string> { "editorLeft", "deviceStateChanged" }));
    const auto free = probe.results();
    EXPECT_EQ (free, std::vector<bool> (free.size(), true));
    // Without this the line above would also pass for an empty list, as no notification means no
    // failed probe.
    EXPECT_EQ (free.size(), 2u);
}

TEST (TNDisconnect, WithTheEditorActiveOnlySyncModeIsLeft)
{
    ConnectRig rig;
    ASSERT_TRUE (rig.connect());
    // Entering the editor page has already left async mode, so with this flag set the disconnect
    // has only sync mode to leave. Setting the flag directly spares the test the page's own
    // messages.
    rig.model->editorActive = true;
    const auto before = rig.pedal.pedal.getReceivedCount();
    rig.model->Disconnect();
    EXPECT_EQ (sentSince (rig.pedal.pedal, before), (std::vector<int> { T::ExitSyncMode }));
}

TEST (TNDisconnect, ARefusedExitFromAsyncModeIsSwallowedAndSkipsTheRest)
{
    ConnectRig rig;
    ASSERT_TRUE (rig.connect());
    // The refusal ends the exchange, so the exit from sync mode is not sent, but the model must
    // still reach Disconnected and the caller must see no exception.
    rig.pedal.pedal.setStatusCode (T::ExitAsyncMode, 9);
    const auto before = rig.pedal.pedal.getReceivedCount();
    EXPECT_NO_THROW (rig.model->Disconnect());
    EXPECT_EQ (sentSince (rig.pedal.pedal, before), (std::vector<int> { T::ExitAsyncMode }));
    EXPECT_EQ (rig.model->getState(), DeviceState::Disconnected);
}

TEST (TNDisconnect, WaitsForTheQueueOnlyUpToItsBound)
{
    ConnectRig::Options options;
    options.timings.queueDrainWaitMs = 200;
    ConnectRig rig (options);
    // Opens the link without the handshake: the command manager listens to the MIDI manager and
    // the base class connects. The queue then holds nothing but the requests made below.
    rig.model->getMidiManager().addListener (&rig.model->getCommandManager());
    rig.model->VornDevice::Connect (nullptr);
    rig.pedal.pedal.setFault ({ .kind = PedalFaultKind::noReply });
    for (int i = 0; i < 4; ++i)
    {
        auto request = identityRequest (3000);
        // The four requests are equal; the flag keeps them from being merged into one.
        request.noCoalesce = true;
        rig.model->enqueue (request);
    }
    // Confirms the premise: with an empty queue the disconnect would have nothing to wait for, and
    // the time measured would prove nothing.
    ASSERT_GT (rig.model->getCommandManager().queuedRequestCount(), 0u);

    const auto start = Clock::now();
    rig.model->Disconnect();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
    // At least the configured 200 ms, since the unanswered requests do not leave the queue by
    // themselves that soon, and well under the time needed to wait for all of them.
    EXPECT_GE (elapsed, 200);
    EXPECT_LT (elapsed, 2000);
    EXPECT_EQ (rig.model->getState(), DeviceState::Disconnected);
}

TEST (TNDisconnect, AnEjectDuringTheHandshakeEndsItDisconnectedWithAnEmptyModel)
{
    ConnectRig::Options options;
    // Many patches and a slowed link make the handshake long enough for the eject to arrive in its
    // middle.
    options.patchCount = 40;
    ConnectRig rig (options);
    rig.pedal.pedal.setLinkRate (20000);
    rig.model->Initialize();
    // The message loop runs meanwhile: the connection opens the ports on the message thread.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.pedal.pedal.getReceivedCount() >= 3; }, 10000));

    std::thread eject ([&] { rig.model->Disconnect(); });
    // The join blocks the test's thread, which runs the message loop, so Disconnect() has to
    // return without any help from that loop.
    eject.join();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! rig.model->isConnectionWorkRunning(); }, 10000));
    EXPECT_EQ (rig.model->getState(), DeviceState::Disconnected);
    EXPECT_TRUE (rig.model->installedEffects.empty());
    EXPECT_EQ (rig.model->deviceId.load(), 0u);
    const auto sent = transcript (rig.pedal.pedal);
    // EnableAudio is the last request this pedal's handshake sends; its absence shows that the
    // eject cut the sequence short.
    EXPECT_EQ (std::count (sent.begin(), sent.end(), int (T::EnableAudio)), 0) << "the handshake stopped";
}

TEST (TNEditorPage, EnteringWithoutAnEditingPatchStillAsksForParametersModeAndDump)
{
    ConnectRig rig;
    ASSERT_TRUE (rig.connect());
    {
        const std::scoped_lock lock (rig.model->patchMutex);
        // Removes the patches behind the model's back, so that no editing patch exists when the
        // page is entered.
        rig.model->patchTable.patches.clear();
    }
    // The flag decides whether the parameter information is requested; cleared, it makes the first
    // entry ask again.
    rig.model->fxParamInfoLoaded = false;
    const auto before = rig.pedal.pedal.getReceivedCount();

    rig.model->EnterEditorPage();
    EXPECT_TRUE (rig.model->editorActive.load());
    EXPECT_TRUE (rig.model->fxParamInfoLoaded.load());
    std::vector<int> expected { T::FxParamInfoRequest };
    // Three installed effects and one more request, as in the handshake.
    repeat (expected, T::FxParamInfoNext, 4);
    append (expected, { T::ExitAsyncMode, T::FxEditPatchDumpRequest, T::Status });
    repeat (expected, T::FxDisplayParamRequest, TN::unitCount); // no editing patch: every unit
    EXPECT_EQ (sentSince (rig.pedal.pedal, before), expected);

    // Parameter information is asked for once.
    rig.model->LeaveEditorPage();
    // Counted after leaving, so the EnterAsyncMode sent by LeaveEditorPage() is not part of the
    // comparison. The first message of the second entry is then the exit from async mode, which
    // shows that the parameter requests were skipped.
    const auto again = rig.pedal.pedal.getReceivedCount();
    rig.model->EnterEditorPage();
    EXPECT_EQ (sentSince (rig.pedal.pedal, again).front(), T::ExitAsyncMode);
}

TEST (TNEditorPage, LeavingEntersAsyncModeAndTellsTheListeners)
{
    ConnectRig rig;
    ASSERT_TRUE (rig.connect());
    // Sets the flag directly, because only the leaving is tested here.
    rig.model->editorActive = true;
    rig.listener.clear();
    const auto before = rig.pedal.pedal.getReceivedCount();

    rig.model->LeaveEditorPage();
    EXPECT_FALSE (rig.model->editorActive.load());
    EXPECT_EQ (sentSince (rig.pedal.pedal, before), (std::vector<int> { T::EnterAsyncMode }));
    auto names = rig.listener.names();
    // The erased notification can arrive at any moment after the connect, and would make the exact
    // comparison below depend on timing.
    std::erase (names, "deviceContentsChanged"); // the connect's, asynchronous
    EXPECT_EQ (names, (std::vector<std::string> { "editorLeft" }));
}

TEST (TNEditorPage, AFailedStepLeavesTheEditorInactive)
{
    ConnectRig rig;
    ASSERT_TRUE (rig.connect());
    // Skips the parameter requests, so the first step is the exit from async mode, the one that is
    // refused.
    rig.model->fxParamInfoLoaded = true;
    rig.pedal.pedal.setStatusCode (T::ExitAsyncMode, 3);
    EXPECT_NO_THROW (rig.model->EnterEditorPage());
    EXPECT_FALSE (rig.model->editorActive.load());
}

TEST (TNInitialize, TheFirstCallStartsThePollAndALaterOneRefreshesWhileConnected)
{
    ConnectRig rig;
    // Unplugged before the first call, so the poll finds nothing and the second call has no
    // connection to refresh; neither may send anything.
    rig.pedal.unplug();
    rig.model->Initialize();
    rig.model->Initialize();
    runFor (50);
    EXPECT_EQ (rig.pedal.pedal.getReceivedCount(), 0u);
    EXPECT_EQ (rig.model->getState(), DeviceState::Offline);

    // The poll connects the pedal as soon as it is plugged in.
    rig.pedal.plug();
    ASSERT_TRUE (runUntilState (*rig.model, DeviceState::Connected, 10000)) << rig.model->getLastError();
    EXPECT_EQ (rig.model->installedEffects.size(), 3u);

    // A later call reads the effect list again and tells the listeners on the calling thread.
    rig.listener.clear();
    // Initialize() refreshes on the calling thread while connected, so the messages can be
    // compared right after it returns, without a wait.
    const auto before = rig.pedal.pedal.getReceivedCount();
    rig.model->Initialize();
    const auto sent = sentSince (rig.pedal.pedal, before);
    // One find and one open mean that the list file was read exactly once.
    EXPECT_EQ (std::count (sent.begin(), sent.end(), int (T::FfsFind)), 1);
    EXPECT_EQ (std::count (sent.begin(), sent.end(), int (T::FfsOpen)), 1);
    bool heardHere = false;
    // Looks at the thread as well as the name, since the notification's name alone would not show
    // where it was delivered.
    for (const auto& entry : rig.listener.entries())
        heardHere = heardHere || (entry.name == "deviceContentsChanged" && entry.thread == std::this_thread::get_id());
    EXPECT_TRUE (heardHere);

    // Unplugged, the model is emptied.
    rig.pedal.unplug();
    ASSERT_TRUE (runUntilState (*rig.model, DeviceState::Disconnected, 10000));
    EXPECT_TRUE (rig.model->installedEffects.empty());
}

TEST (TNInitialize, AFailedRefreshIsRecordedNotThrown)
{
    ConnectRig rig;
    rig.pedal.unplug();
    rig.model->Initialize();
    rig.pedal.plug();
    // The refresh is reached only when connected; an earlier second call would leave the refusal
    // below unused.
    ASSERT_TRUE (runUntilState (*rig.model, DeviceState::Connected, 10000));

    // Set after the connect has done its own file read, so that the refused find is the one of the
    // refresh.
    rig.pedal.files.refuseNext ("find", PedalFileSystem::statusNotFound);
    EXPECT_NO_THROW (rig.model->Initialize());
    EXPECT_NE (rig.model->getLastError().find ("ERROR reading effect information"), std::string::npos) << rig.model->getLastError();
}

namespace
{
    // A patch with the given effects and compatibility group.
    DevicePatch usagePatch (uint32_t number, std::vector<uint32_t> ids, uint32_t groupMask = 1)
    {
        DevicePatch patch;
        patch.number = number;
        patch.effectIds = std::move (ids);
        // The default group 1 suits the pedal in this test, as the first three rows expect; 0x80
        // does not.
        patch.compatibility.groupMask = groupMask;
        patch.compatibility.levelMask = 1;
        return patch;
    }
}

TEST (TNFxUsage, CountsUsesRequiredEffectsAndCompatibility)
{
    // The server offers the three installed effects, a fourth that is not installed and a fifth
    // that the pedal does not accept.
    const RigEffect notInstalled { "FLANGE.KF2", 0x05000009 };
    const RigEffect foreign { "ALIEN.KF2", 0x09000001 };
    ConnectRig::Options options;
    auto offered = defaultRigEffects();
    offered.push_back (notInstalled);
    offered.push_back (foreign);
    options.serverEffects = offered;
    ConnectRig rig (options);
    ASSERT_TRUE (rig.connect());
    auto& model = *rig.model;

    auto* server = rig.server->findModelById (rig.pedal.pedal.getSettings().deviceId);
    ASSERT_NE (server, nullptr);
    // Changed after the connect, whose own count therefore did not see it; the state saved next is
    // the one from before any compatibility check of this mask.
    server->effects.getById (foreign.effectId)->compatibility.groupMask = 0x10;
    const auto foreignState = server->effects.getById (foreign.effectId)->installState;

    {
        // The block gives the lock back before countFxUsage() goes over the same table.
        const std::scoped_lock lock (model.patchMutex);
        auto& patches = model.patchTable.patches;
        patches.clear();
        patches.push_back (usagePatch (0, { 0x01000010 }));
        // The entry with id 0 must neither be counted as a use nor listed as a required effect.
        patches.push_back (usagePatch (1, { 0x01000010, 0x05000001, 0 }));
        // Holds one installed effect, one that only the server has, and one that is known to
        // neither; only the second may end up as required.
        patches.push_back (usagePatch (2, { 0x05000001, notInstalled.effectId, 0x7E000001 }));
        patches.push_back (usagePatch (3, {}, 0x80));               // a group the pedal does not take
        // Names the same installed effect twice, which has to give a count of 2: each occurrence
        // in a patch counts, not each patch.
        patches.push_back (usagePatch (4, { foreign.effectId, 0x0A000001, 0x0A000001 }));
        patches.back().incompatible = 1; // never cleared here
        patches[0].requiredEffectIds = { 99 }; // filled again
    }

    struct Row
    {
        uint32_t patch;
        std::vector<uint32_t> required;
        uint8_t incompatible;
    };

    // An installed effect that the server does not list.
    auto* own = model.installedEffects.findOrCreate ("OWN.KF2", 100);
    own->effectId = 0x0A000001;
    own->installState = KfxInstallState::installed;

    // Without the check the foreign effect keeps its state.
    model.countFxUsage (false);
    EXPECT_EQ (server->effects.getById (foreign.effectId)->installState, foreignState);

    model.countFxUsage (true);
    EXPECT_EQ (server->effects.getById (foreign.effectId)->installState, KfxInstallState::incompatible);
    // Used by patches 0 and 1; the next effect by patches 1 and 2, and the third by none.
    EXPECT_EQ (model.installedEffects.getById (0x01000010)->useCount, 2u);
    EXPECT_EQ (model.installedEffects.getById (0x05000001)->useCount, 2u);
    EXPECT_EQ (model.installedEffects.getById (0x02000020)->useCount, 0u);
    EXPECT_EQ (own->useCount, 2u) << "counted though the server does not list it";

    const std::vector<Row> rows {
        { 0, {}, 0 },
        { 1, {}, 0 },
        { 2, { notInstalled.effectId }, 0 }, // an id the server does not offer is not asked for
        { 3, {}, 1 },
        { 4, { foreign.effectId }, 1 },
    };
    // Taken only after both calls have returned, then held while the rows are compared.
    const std::scoped_lock lock (model.patchMutex);
    for (const auto& row : rows)
    {
        const auto& patch = model.patchTable.patches[row.patch];
        EXPECT_EQ (patch.requiredEffectIds, row.required) << "patch " << row.patch;
        EXPECT_EQ (patch.incompatible, row.incompatible) << "patch " << row.patch;
    }
}

namespace
{
    // Holds every effect loader in the server's language question (the file read, the record not
    // written yet) from hold() until release(). Both are relaxed stores: they order nothing between
    // the threads, as a loader that simply took longer would not.
    class HeldLoaders
    {
    public:
        void hold() { holding.store (true, std::memory_order_relaxed); }
        void release() { holding.store (false, std::memory_order_relaxed); }
        int heldCount() const { return held.load (std::memory_order_relaxed); }

        // The server's answer: English, once no longer held.
        bool isEnglish()
        {
            if (! holding.load (std::memory_order_relaxed))
                return true;
            // Only ever rises, so a count of 1 means that a single loader has been held so far,
            // whether or not it has gone on since.
            held.fetch_add (1, std::memory_order_relaxed);
            // The deadline lets a loader go on by itself when a test fails before release(), so
            // its thread does not stay here for good.
            const auto deadline = Clock::now() + ampleWait;
            while (holding.load (std::memory_order_relaxed) && Clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            return true;
        }

    private:
        std::atomic<bool> holding { false };
        std::atomic<int> held { 0 };
    };

    // Polls without running the message loop, so it suits conditions that other threads bring
    // about. The condition is tested before the deadline, which lets one that already holds pass
    // at once.
    template <typename Condition>
    bool waitUntil (Condition condition)
    {
        const auto deadline = Clock::now() + ampleWait;
        while (! condition())
        {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }
}

// The server's bounded wait gives up on a loader that is still running; the handshake then runs, and
// its counting of uses (with the compatibility check) goes over the record while the loader writes
// it. ThreadSanitizer sees any field that both reach without the record's lock.
TEST (TNConnect, ALoaderThatOutlivesTheBoundedWaitWritesItsRecordWhileTheHandshakeCountsUses)
{
    // Declared before the rig, because the server's callback keeps a reference to it and a loader
    // may still be inside when the rig is destroyed.
    HeldLoaders loaders;
    ConnectRig::Options options;
    options.serverLoadWaitMs = 300;
    options.serverIsEnglish = [&loaders] { return loaders.isEnglish(); };
    ConnectRig rig (options);
    // The pedal's own effects must have been loaded before holding starts; otherwise they would be
    // held too and the count of 1 awaited below would be wrong.
    ASSERT_TRUE (waitUntil ([&rig]
    {
        return std::all_of (rig.settings.effects.begin(), rig.settings.effects.end(), [&rig] (const RigEffect& e)
                            { return rig.server->findModelById (rig.pedal.pedal.getSettings().deviceId)->effects.getById (e.effectId) != nullptr; });
    })) << "the pedal's effects loaded";

    // A module the server offers and the pedal lacks, used by the first patch.
    const RigEffect late { "LATE.KF2", 0x01000030 };
    rig.pedal.patches.setPatches ({ rigPatchImage (0, { late.effectId }), rigPatchImage (1, { rig.settings.effects[0].effectId }) });
    // Must come before the list is given to the server, or the new loader could get past the
    // question unheld.
    loaders.hold();
    auto offered = rig.settings.effects;
    offered.push_back (late);
    rig.listOnServer (offered); // gives up waiting for the held loader
    ASSERT_TRUE (waitUntil ([&loaders] { return loaders.heldCount() == 1; }));
    // Found by its file name, as the held loader has not written the effect's id into the record
    // yet.
    auto* record = rig.server->findModelById (rig.pedal.pedal.getSettings().deviceId)->effects.findByFileName (late.fileName);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->loadState.load(), KfxLoadState::failed) << "the bounded wait gave up";

    // The handshake has to succeed although a record that the first patch needs is still
    // unfinished.
    ASSERT_TRUE (rig.connect()) << rig.model->getLastError();

    // The loader goes on while the uses are counted again and again.
    loaders.release();
    // The loop overlaps counting and writing as often as it can. It stops when the record is
    // loaded, or at the deadline, in which case the assertion below fails instead of the test
    // hanging.
    const auto deadline = Clock::now() + ampleWait;
    while (record->loadState.load() != KfxLoadState::loaded && Clock::now() < deadline)
        rig.model->countFxUsage (true);
    ASSERT_EQ (record->loadState.load(), KfxLoadState::loaded);
    // Reads through the record's own read(), the access that takes its lock, and not the field
    // directly.
    EXPECT_EQ (record->read ([] (const KfxEffectFields& f) { return f.effectId; }), late.effectId);

    // Counted again, the late record is what the first patch needs.
    rig.model->countFxUsage (true);
    const std::scoped_lock lock (rig.model->patchMutex);
    ASSERT_EQ (rig.model->patchTable.patches.size(), 2u);
    // Only now is the id known, so the first patch can be seen to need it; the second patch uses
    // an installed effect and needs nothing.
    EXPECT_EQ (rig.model->patchTable.patches[0].requiredEffectIds, std::vector<uint32_t> { late.effectId });
    EXPECT_TRUE (rig.model->patchTable.patches[1].requiredEffectIds.empty());
}

// A TMX-4's handshake starts the emulation data's download; an eject while the server stalls on it
// ends the handshake at once (the download is cancelled, not waited for) and the connection can go.
TEST (TNConnect, AnEjectDuringTheEmulationDownloadEndsTheHandshakeAtOnce)
{
    // Declared before the rig, so the server outlives the model and its stalled request.
    FixtureServer fixture;
    ASSERT_TRUE (fixture.isRunning());
    const std::string emulationList = "/archive/KFXM/TMX/EmulatableModel.lst";
    fixture.setFault (emulationList, ServerFault::stall());

    ConnectRig::Options options;
    options.model = Model::tmx4;
    options.serverAddress = fixture.address();
    // Ten times longer than the waits below, so if the handshake ends within them, the request's
    // own time-out cannot be the reason.
    options.serverRequestTimeoutMs = 10 * ampleWaitMs; // the stalled request would hold this long
    ConnectRig rig (options);

    rig.model->Initialize();
    // The message loop runs meanwhile: the connection opens the ports on the message thread.
    const bool asked = runMessageLoopUntil ([&] { return fixture.requestCount (emulationList) == 1; }, ampleWaitMs);
    std::thread eject ([&] { rig.model->Disconnect(); });
    eject.join();
    // The model is read below only after the connection's work has ended, so the checks see its
    // final state and not one in passing.
    const bool ended = runMessageLoopUntil ([&] { return ! rig.model->isConnectionWorkRunning(); }, ampleWaitMs);

    ASSERT_TRUE (asked) << "the download began";
    EXPECT_TRUE (ended) << "the handshake waited for the stalled download";
    EXPECT_EQ (rig.model->getState(), DeviceState::Disconnected);
    EXPECT_EQ (rig.model->deviceId.load(), 0u) << "the model was emptied";
}
