/*
 * Edits the pedal's effect list and moves module files to match it. The install, favorite and
 * uninstall operations queue writeKfxList, which calls writeKfxEffect for one effect at a time.
 * That plans the edit on a copy of kfxListFile, unlinks or transfers the module's file where
 * needed, and hands the new list to writeListFile. Files go before the list, so a failed transfer
 * throws before the planned list is sent. kfxListFile mirrors the pedal's list and every edit
 * starts from it, so edits must run one after another, under the effect-job lock.
 */
#include "device/TN.h"

#include "device/FileSystemRequests.h"
#include "device/PatchPredicates.h"
#include "link/ByteHelpers.h"
#include "link/DebugLog.h"

#include <stdexcept>

// Effect modules on the pedal: the edit of its effect list for one module, the transfer of module
// files, the operations the pages call, and the server's record of the connected model.
namespace
{
    // The module's local file, whole; empty when it cannot be read.
    std::optional<juce::MemoryBlock> readLocalFile (const std::string& path, bool& opened)
    {
        // A relative path is turned down before a juce::File is made from it, since that
        // constructor expects an absolute one. opened tells the caller two failures apart: false
        // for a relative path or missing file, true without data for an unreadable or zero-byte
        // file.
        const auto name = juce::String::fromUTF8 (path.c_str());
        opened = juce::File::isAbsolutePath (name) && juce::File (name).existsAsFile();
        if (! opened)
            return std::nullopt;
        juce::MemoryBlock data;
        if (! juce::File (name).loadFileAsData (data) || data.getSize() == 0)
            return std::nullopt;
        return data;
    }

    std::string kindName (KfxListFile::Edit::Kind kind)
    {
        using Kind = KfxListFile::Edit::Kind;
        return kind == Kind::replace ? "replace" : kind == Kind::restore ? "restore" : "insert";
    }
}

void TN::InstallEffect (KfxEffect* effect)
{
    fxParamInfoLoaded = false;
    writeKfxList ({ effect }, FxCmd::Add, false);
}

void TN::InstallEffects (std::vector<KfxEffect*>& effects)
{
    // Always as a job: the pages call this on the message thread.
    fxParamInfoLoaded = false;
    writeKfxList (effects, FxCmd::Add, false);
}

void TN::setFavorite (uint32_t effectId, bool favorite)
{
    // The record changes first, because the queued job copies its fields when it runs and puts
    // that favorite into the list. An unknown id changes nothing.
    auto* effect = installedEffects.getById (effectId);
    if (effect == nullptr)
        return;
    effect->write ([favorite] (KfxEffectFields& fields) { fields.favorite = favorite; });
    writeKfxList ({ effect }, FxCmd::Modify, false);
}

void TN::ToggleFavorite (uint32_t effectId)
{
    if (const auto* effect = installedEffects.getById (effectId))
        setFavorite (effectId, ! effect->read ([] (const KfxEffectFields& f) { return f.favorite; }));
}

void TN::UninstallEffect (uint32_t effectId)
{
    fxParamInfoLoaded = false;
    if (auto* effect = installedEffects.getById (effectId))
        writeKfxList ({ effect }, FxCmd::Remove, false);
}

// Returns true on failure, not on success. Exceptions from the unlink or the transfer are caught
// and logged here, so callers must test the result; when the unlink throws, the transfer is not
// tried.
bool TN::writeEffectFile (const std::string& name, bool unlinkFirst, std::shared_ptr<const juce::MemoryBlock> data)
{
    try
    {
        if (unlinkFirst)
            executeAndWait (withDefaultTimeout (FileSystemRequests::unlink (name)));
        writeDeviceFile (name, std::move (data));
        return false;
    }
    catch (const std::exception& e)
    {
        debugLog ("Writing %s to the pedal failed: %s", name.c_str(), e.what());
        return true;
    }
}

void TN::writeKfxEffect (KfxEffect* effect, FxCmd cmd)
{
    if (effect == nullptr)
        return;

    // before keeps the list as it was: its size is the lower limit in writeListFile, and the
    // failure path of an update starts from it. The planned edit goes into list.
    const KfxListFile before (std::vector<uint8_t> (static_cast<const uint8_t*> (kfxListFile.getData()),
                                                    static_cast<const uint8_t*> (kfxListFile.getData()) + kfxListFile.getSize()));
    KfxListFile list = before;
    // What this job reads of the record; what it changes goes back under the record's lock.
    const auto fields = effect->copyFields();
    const auto setInstallState = [effect] (uint32_t installState) { effect->write ([installState] (KfxEffectFields& f) { f.installState = installState; }); };
    // True for an Add whose record is not marked removed, false for the other commands; it is one
    // input to the plan's choice of edit.
    const bool active = cmd == FxCmd::Add && fields.installState != KfxInstallState::removed;
    const auto edit = list.plan (fields.effectId, cmd, active);

    using Kind = KfxListFile::Edit::Kind;
    switch (edit.kind)
    {
        case Kind::none:
            return;

        case Kind::modify:
        {
            auto record = list.recordAt (edit.record);
            record.setFavorite (fields.favorite);
            list.setRecord (edit.record, record);
            debugLog ("Modifying effect %s", record.fileName().c_str());
            writeListFile (list, before.size());
            return;
        }

        case Kind::remove:
        {
            auto record = list.recordAt (edit.record);
            // The record is marked, not taken out. If the unlink throws, the effect's install
            // state and the pedal's list stay as they were, since both are changed after it.
            record.setInstalled (false);
            list.setRecord (edit.record, record);
            executeAndWait (withDefaultTimeout (FileSystemRequests::unlink (record.fileName())));
            setInstallState (KfxInstallState::removed);
            writeListFile (list, before.size());
            return;
        }

        case Kind::replace:
        case Kind::restore:
        case Kind::insert:
            break;
    }

    debugLog ("Adding effect %s (replace: %d, restore: %d) favorite: %d", fields.getDisplayName (true).c_str(),
              edit.kind == Kind::replace ? 1 : 0, edit.kind == Kind::restore ? 1 : 0, fields.favorite ? 1 : 0);

    bool opened = false;
    const auto data = readLocalFile (fields.path, opened);
    if (! data.has_value())
    {
        const std::string text = opened ? "Error: Unable to read KFX file into memory" : "Error: Invalid KFX file";
        reportError (text + " - " + fields.fileName);
        throw std::runtime_error (text);
    }

    const auto deviceName = fields.getDeviceFileName();
    if (writeEffectFile (deviceName, true, std::make_shared<const juce::MemoryBlock> (*data)))
    {
        // Nothing of it stays on the pedal, and the list names no file that is not there.
        try
        {
            // Has its own try, so that a failing cleanup does not keep the steps below from
            // correcting the list and reporting the error.
            executeAndWait (withDefaultTimeout (FileSystemRequests::unlink (deviceName)));
        }
        catch (const std::exception& e)
        {
            debugLog ("Removing the partial file %s failed: %s", deviceName.c_str(), e.what());
        }
        debugLog ("Error: unable to write KFX effect [%s], out of space", deviceName.c_str());

        if (cmd == FxCmd::Update)
        {
            // The older version's file went with the first unlink: its record is marked removed.
            KfxListFile marked = before;
            auto record = marked.recordAt (edit.record);
            record.setInstalled (false);
            marked.setRecord (edit.record, record);
            setInstallState (KfxInstallState::removed);
            writeListFile (marked, before.size());
        }

        const std::string text = "ERROR installing effect : " + fields.getDisplayName (true) + " - the pedal refused its file";
        reportError (text);
        callAsync ([] (TonvaraDeviceDelegate*& listener) { listener->fileSystemError (FileSystemError::effectNotInstalled); });
        throw std::runtime_error (text);
    }

    setInstallState (KfxInstallState::installed);
    if (edit.kind == Kind::restore)
    {
        list.applyInstalled (edit, {});
    }
    else
    {
        // makeRecord is given the record at the edit's position and the new values. The version is
        // cut to four characters, so 1.20.3 goes in as 1.20.
        const auto record = KfxListFile::makeRecord (list.recordAt (edit.record), deviceName, fields.versionText.substr (0, 4),
                                                     fields.favorite, fields.effectId);
        list.applyInstalled (edit, record);
        // An id that is already known is not appended a second time.
        if (installedEffects.getById (fields.effectId) == nullptr)
            installedEffects.append (effect);
    }
    debugLog ("Effect %s written (%s)", deviceName.c_str(), kindName (edit.kind).c_str());
    writeListFile (list, before.size());
}

void TN::writeListFile (const KfxListFile& list, size_t sizeBefore)
{
    // The list may keep its size or grow: with 700 bytes before, 700 passes, while 699 is logged
    // and not sent.
    if (list.size() < sizeBefore)
    {
        debugLog ("Warning! Attempting to write kfx list smaller than on device. This is possibly invalid!");
        return;
    }

    const auto& bytes = list.getBytes();
    auto block = std::make_shared<const juce::MemoryBlock> (bytes.data(), bytes.size());
    if (writeEffectFile (kfxListFileName, true, block))
    {
        const std::string text = "ERROR writing the effect list to the pedal";
        reportError (text);
        callAsync ([] (TonvaraDeviceDelegate*& listener) { listener->fileSystemError (FileSystemError::effectNotInstalled); });
        throw std::runtime_error (text);
    }
    // Reached after a successful write, so the next edit is planned on what was sent.
    assignBlock (kfxListFile, *block);
}

ServerModelInfo* TN::getModelInfo()
{
    auto& server = getServer();
    const auto id = deviceId.load();
    // For this device id the emulated model counts: its number gives a name, and the name gives
    // the server's entry. When the number matches nothing, the lookup by device id below decides.
    // The result can be null, which both callers here check.
    if (id == kTmx4DeviceId)
        if (const auto* emulated = server.findEmulatableModel (emulatedModel.load()))
            return server.findModelByName (emulated->modelName);
    return server.findModelById (id);
}

bool TN::collectRequiredEffects (DevicePatch& patch)
{
    // Ids already in the patch are taken as they are. Otherwise the missing ones are worked out,
    // with a null effect list when the model is unknown; false means the patch still has none.
    if (! patch.requiredEffectIds.empty())
        return true;
    const auto* model = getModelInfo();
    appendMissingEffectIds (patch, model != nullptr ? &model->effects : nullptr);
    return ! patch.requiredEffectIds.empty();
}

std::string TN::getModelName()
{
    const auto* model = getModelInfo();
    return model != nullptr ? model->modelName : "---";
}
