/*
 * Builds the contents of two simulated pedals in memory and loads them onto a CompletePedal.
 * PedalContent::of picks one of two builder functions, which set the support blocks first, then
 * the module catalog, then the patches. The patches start as plans that name modules by base name;
 * PatchWriter looks those names up in the catalog and turns each plan into a patch image, so the
 * catalog and the patch support block have to be complete before writePatches runs. Each module
 * can render itself as a file, a list entry and a parameter description, and pedalFiles and
 * installOn gather these for the target pedal. Nothing here is random: values derive from patch
 * position, slot and effect id, so two builds give the same content.
 */
#include "sim/SimulatedContent.h"

#include "link/TextHelpers.h"
#include "sim/CompletePedal.h"
#include "sim/ContentPictures.h"
#include "sim/EffectFileBuilder.h"
#include "sim/PedalEmulation.h"

#include <algorithm>
#include <map>

namespace sim
{
    namespace
    {
        using Place = ModulePlace;

        // The parameter sets of the kinds of module.
        enum class Kind
        {
            compressor, limiter, gate, autoWah, equaliser, drive, amp, cabinet, modulation, tremolo, pitch,
            delay, reverb, pedal, tempo, looper
        };

        // The order within a set matters, because PatchWriter stores a patch's values by position
        // and parameterInfo lists the ranges in the same order. The number after the name is the
        // highest value the parameter takes. The count matters too: a fifth parameter makes
        // infoValueOf ask for a second knob page.
        std::vector<ContentParameter> parametersOf (Kind kind)
        {
            switch (kind)
            {
                case Kind::compressor: return { { "Sense", 10, 0, true }, { "Attack", 10 }, { "Tone", 20 }, { "Level", 150 } };
                case Kind::limiter: return { { "Threshold", 50, 0, true }, { "Ratio", 9 }, { "Release", 10 }, { "Level", 150 } };
                case Kind::gate: return { { "Threshold", 100, 0, true }, { "Decay", 100 } };
                case Kind::autoWah: return { { "Sense", 10, 0, true }, { "Resonance", 10 }, { "Level", 150 } };
                case Kind::equaliser:
                    return { { "160Hz", 24, 0, true }, { "400Hz", 24 }, { "800Hz", 24 }, { "3.2kHz", 24 }, { "6.4kHz", 24 }, { "Level", 150 } };
                case Kind::drive: return { { "Gain", 100, 0, true }, { "Tone", 100 }, { "Level", 150 } };
                case Kind::amp:
                    return { { "Gain", 100, 0, true }, { "Bass", 100 }, { "Middle", 100 }, { "Treble", 100 }, { "Presence", 100 }, { "Level", 150 } };
                case Kind::cabinet: return { { "Mic", 2, 0, true }, { "Level", 150 } };
                case Kind::modulation: return { { "Rate", 50, 0, true }, { "Depth", 100 }, { "Tone", 10 }, { "Mix", 100 } };
                case Kind::tremolo: return { { "Rate", 79, tempoSyncedFlag, true }, { "Depth", 100 }, { "Wave", 50 }, { "Level", 150 } };
                case Kind::pitch: return { { "Shift", 48, 0, true }, { "Fine", 50 }, { "Balance", 100 }, { "Level", 150 } };
                case Kind::delay:
                    return { { "Time", 2000, tempoSyncedFlag, true }, { "Feedback", 100 }, { "HiDamp", 10 }, { "Mix", 100 }, { "Level", 150 } };
                case Kind::reverb: return { { "Decay", 29, 0, true }, { "PreDelay", 200 }, { "Tone", 10 }, { "Mix", 100 }, { "Level", 150 } };
                case Kind::pedal: return { { "Position", 100, 0, true, true }, { "Min", 100 }, { "Max", 100 } };
                case Kind::tempo: return { { "BPM", 250, tempoSyncedFlag, true }, { "Division", 12 } };
                case Kind::looper: return { { "RecLevel", 100, 0, true }, { "PlayLevel", 100 }, { "Mode", 2 } };
            }
            // Reached only for a value outside the enumerators. The switch has no default, so a
            // compiler can warn when a new kind is left without a set.
            return {};
        }

        // Bit 0 and bit 2 are independent. The equaliser has six parameters and gets 1 | 4 = 5, an
        // amp with six gets 4, a delay with five gets 4, and a compressor with exactly four stays
        // at 0.
        uint32_t infoValueOf (Kind kind, size_t parameterCount)
        {
            uint32_t value = kind == Kind::equaliser ? 1u : 0u; // fader style
            if (parameterCount > 4)
                value |= 4u; // a second knob page
            return value;
        }

        // The texts that the modules of one category share in their files. The longest name,
        // MODULATION, takes 10 of the 11 bytes. The colour is packed as 0xRRGGBB, and
        // ContentModule::file splits it into its three bytes.
        struct CategoryText
        {
            const char* name;      // the 11-byte category field
            const char* english;
            const char* japanese;  // UTF-8; stored in Shift-JIS
            uint32_t colour;
        };

        // The table is built on the first call and lives until the program ends, so references
        // into it stay valid. The entry for Category::special has to remain, because
        // ContentModule::file falls back on it with at(), which throws when the key is absent.
        const std::map<uint8_t, CategoryText>& categories()
        {
            static const std::map<uint8_t, CategoryText> texts {
                { Category::dynamics, { "DYNAMICS", "evens out the level of what you play", "演奏のレベルを整えます", 0x4A90C8 } },
                { Category::filter, { "FILTER", "shapes the tone with a filter", "フィルターで音色を変化させます", 0x6CB04A } },
                { Category::drive, { "DRIVE", "adds overdrive and distortion", "オーバードライブやディストーションを加えます", 0xE0702A } },
                { Category::amp, { "AMP", "models a guitar amplifier", "ギターアンプをモデリングします", 0xC8A040 } },
                { Category::cabinet, { "CABINET", "models a speaker cabinet and its microphone", "スピーカーキャビネットとマイクを再現します", 0x8C7A64 } },
                { Category::modulation, { "MODULATION", "moves the sound with a modulation", "モジュレーションで音に動きを与えます", 0x9A62C8 } },
                { Category::special, { "SFX", "creates special sounds", "特殊な効果音を作ります", 0xD04A8A } },
                { Category::delay, { "DELAY", "repeats what you play", "演奏を繰り返すディレイです", 0x3AB8B0 } },
                { Category::reverb, { "REVERB", "adds the space of a room", "空間の広がりを加えます", 0x5078D8 } },
                { Category::pedal, { "PEDAL", "follows the expression pedal", "エクスプレッションペダルで操作します", 0xB0B0B0 } },
                { Category::tempo, { "TEMPO", "sets the patch tempo by tapping", "タップでパッチのテンポを設定します", 0xE8D040 } },
                { Category::looper, { "LOOPER", "records and plays back loops", "フレーズを録音して再生します", 0xE84848 } },
            };
            return texts;
        }

        std::string shiftJis (const std::string& utf8) { return convertShiftJis (utf8, false); }

        // Makes the help text of a module in one language, with one entry per parameter in the
        // order of the parameter set. Gain of OverDrive gives "Sets the gain of the OverDrive." in
        // English. The parameter name itself stays English in both languages. Unlike the Japanese
        // description in the same module file, the result is not passed through shiftJis.
        std::string helpJson (const ContentModule& module, bool english)
        {
            juce::Array<juce::var> parameters;
            for (const auto& parameter : module.parameters)
            {
                juce::DynamicObject::Ptr entry = new juce::DynamicObject();
                const auto name = juce::String::fromUTF8 (parameter.name.c_str());
                entry->setProperty ("name", name);
                entry->setProperty ("explanation", english ? "Sets the " + name.toLowerCase() + " of the " + juce::String (module.title) + "."
                                                           : name + juce::String::fromUTF8 ("を設定します。"));
                entry->setProperty ("blackback", parameter.blackback);
                entry->setProperty ("pedal", parameter.pedal);
                // The array's var takes its own reference to the object, so the entry lives on
                // when this pass's Ptr goes out of scope.
                parameters.add (entry.get());
            }
            juce::DynamicObject::Ptr root = new juce::DynamicObject();
            root->setProperty ("Parameters", parameters);
            // The second argument puts the whole JSON text on one line.
            return juce::JSON::toString (root.get(), true).toStdString();
        }

        // One row of a catalog.
        struct ModuleRow
        {
            // The last three arguments default to a module that takes one slot, is on the pedal
            // and is no favourite. They are positional, so a row that marks a favourite has to
            // spell out the slot flag and the place as well.
            ModuleRow (const char* baseName_, const char* title_, uint8_t category_, uint16_t number_, Kind kind_, float dspLoad_,
                       bool twoSlots_ = false, Place place_ = Place::pedal, bool favorite_ = false)
                : baseName (baseName_), title (title_), category (category_), number (number_), kind (kind_), dspLoad (dspLoad_),
                  twoSlots (twoSlots_), place (place_), favorite (favorite_) {}

            const char* baseName;
            const char* title;
            uint8_t category;
            uint16_t number;
            Kind kind;
            float dspLoad;
            bool twoSlots = false;
            Place place = Place::pedal;
            bool favorite = false;
        };

        // Turns rows into modules, all carrying the same group mask and kept in row order, which
        // later becomes the order of the pedal's list and parameter descriptions.
        std::vector<ContentModule> catalog (uint32_t groupMask, const std::vector<ModuleRow>& rows)
        {
            std::vector<ContentModule> modules;
            for (const auto& row : rows)
            {
                ContentModule module;
                module.baseName = row.baseName;
                module.title = row.title;
                // The category fills the top byte and the number the low 16 bits, so bits 16 to 23
                // stay zero. Two rows with the same category and number get the same id, as
                // TAPTEMPO and LOOPER do in the two catalogs.
                module.effectId = (uint32_t (row.category) << 24) | row.number;
                module.parameters = parametersOf (row.kind);
                module.dspLoad = row.dspLoad;
                module.twoSlots = row.twoSlots;
                module.place = row.place;
                module.favorite = row.favorite;
                // Has to follow the assignment of the parameters, since their count decides the
                // knob page bit.
                module.infoValue = infoValueOf (row.kind, module.parameters.size());
                module.groupMask = groupMask;
                modules.push_back (std::move (module));
            }
            return modules;
        }

        // One effect of a patch's chain.
        struct ChainEffect
        {
            // Not explicit, so that a braced base name such as { "COMP" } is enough for an effect
            // that is switched on.
            ChainEffect (const char* baseName_, bool on_ = true) : baseName (baseName_), on (on_) {}

            const char* baseName;
            bool on = true;
        };

        struct PatchPlan
        {
            // themedPatches starts from an empty plan and fills in the members one by one; the
            // special patches use the full constructor below.
            PatchPlan() = default;
            PatchPlan (std::string name_, std::string english_, std::string japanese_, std::vector<ChainEffect> chain_, uint32_t groupMask_ = 0)
                : name (std::move (name_)), english (std::move (english_)), japanese (std::move (japanese_)), chain (std::move (chain_)),
                  groupMask (groupMask_) {}

            std::string name;
            std::string english;
            std::string japanese;
            std::vector<ChainEffect> chain;
            uint32_t groupMask = 0;      // 0: the pedal's own
        };

        // Writes the patches of a pedal as it keeps them: with its own group and level masks and as many
        // module entries as it has slots (its patch support block), so that a clip cut from one fits.
        class PatchWriter
        {
        public:
            // Keeps a reference to the content but copies its slot count and support block. The
            // content must therefore outlive the writer, and its patchSupport must be filled in
            // before the writer is made; a later change to that block would not be seen.
            explicit PatchWriter (const PedalContent& content_)
                : content (content_), slots (content_.patchSupport.lastByte), pedalSupport (content_.patchSupport) {}

            // Lays the chain out from slot 0. The variable entry is the next free slot, not the
            // position in the chain: a two-slot module moves it on by two and a skipped effect
            // leaves no gap. For the first Lead chain, COMP takes slot 0, DISTPLUS 1, STACK 2 and
            // 3, CAB412 4, DIGIDLY 5, HALL 6 and 7, and slot 8 is filled as empty.
            Bytes build (const PatchPlan& plan, uint32_t seed) const
            {
                PatchImageBuilder image;
                image.name (plan.name).groupMask (plan.groupMask != 0 ? plan.groupMask : pedalSupport.groupMask).levelMask (pedalSupport.levelMask);
                // Values 2 to 6 are slot masks in which bit n stands for slot n: missing effects,
                // the first pedal effect, further pedal effects, loopers and tempo modules. Value
                // 7 and the display window are set after the loop; values 0 and 1 stay zero.
                std::array<uint32_t, 12> values {};
                uint32_t entry = 0;
                bool firstPedalEffect = true;
                for (const auto& effect : plan.chain)
                {
                    const auto* module = content.findModule (effect.baseName);
                    // An unknown base name is dropped without notice, so a misspelt chain entry
                    // shows up only as an absent effect. A module that does not fit is passed over
                    // rather than ending the loop, so a one-slot effect further on can still take
                    // the last slot.
                    if (module == nullptr || entry + (module->twoSlots ? 2u : 1u) > slots)
                        continue;
                    // Taken before entry moves on, so a two-slot module is marked by its first
                    // slot alone.
                    const uint32_t bit = 1u << entry;
                    if (module->category() == Category::pedal)
                    {
                        // The first pedal effect has a mask of its own and any later ones share
                        // the next. In the Blues chain WAH sits in slot 0, which gives values[3] =
                        // 1 and leaves values[4] at 0.
                        values[firstPedalEffect ? 3 : 4] |= bit;
                        firstPedalEffect = false;
                    }
                    if (module->category() == Category::looper)
                        values[5] |= bit;
                    if (module->category() == Category::tempo)
                        values[6] |= bit;
                    // The module is still written with its id and values below, so the effect
                    // keeps its place in the chain and the mask alone records that the pedal lacks
                    // it.
                    if (! module->installed())
                        values[2] |= bit; // shown as a missing effect
                    // Adding the slot to the seed gives the same module different settings when it
                    // sits in another slot of the same patch.
                    image.module (module->effectId, parameterValues (*module, seed + entry), effect.on);
                    ++entry;
                    if (module->twoSlots)
                    {
                        image.module (1, {}, false); // the second unit's switch picks the knob page: the first
                        ++entry;
                    }
                }
                // Id 0 fills the rest, so the image ends up with exactly as many entries as the
                // pedal has slots, however short the chain. A chain of five one-slot effects on
                // nine slots gets four of these.
                for (; entry < slots; ++entry)
                    image.module (0);

                // Ranges from 88 to 111 and repeats after 24 patches; seed 30 gives 88 + 6 = 94.
                values[7] = 88 + seed % 24;               // patch level
                values[8] = 0;                            // the display window: slots 0 to 3
                values[9] = 1;
                values[10] = 2;
                values[11] = 3;
                image.englishComment (plan.english).japaneseComment (shiftJis (plan.japanese)).values (values);
                return image.build();
            }

        private:
            // Values within each parameter's range, different from patch to patch.
            static std::array<uint32_t, 19> parameterValues (const ContentModule& module, uint32_t seed)
            {
                // Starts at zero, so the places beyond the module's own parameters stay 0. A
                // module with more than 19 parameters would have the surplus left out.
                std::array<uint32_t, 19> params {};
                for (size_t i = 0; i < module.parameters.size() && i < params.size(); ++i)
                {
                    const uint32_t max = module.parameters[i].max;
                    // The remainder modulo 101 is a percentage from 0 to 100, so the result lies
                    // between 0 and max inclusive. For COMP in slot 0 of patch 0 the percentages
                    // are 41, 64, 87 and 9, which give Sense 4 of 10, Attack 6 of 10, Tone 17 of
                    // 20 and Level 13 of 150. Multiplying before dividing keeps small maxima from
                    // collapsing to 0.
                    params[i] = (max * ((seed * 37 + uint32_t (i) * 23 + 41) % 101)) / 100;
                }
                return params;
            }

            const PedalContent& content;
            // Comes from the lastByte of the patch support block, which the support function below
            // fills with the slot count.
            const uint32_t slots;
            const PedalDeviceData::Support pedalSupport;
        };

        // A family of patches with one name and description and one or more chains. The list of
        // chains must not be empty, because themedPatches takes the position modulo its size.
        struct Theme
        {
            const char* name;          // at most 7 characters: the patch names add a number
            const char* english;
            const char* japanese;
            std::vector<std::vector<ChainEffect>> chains; // chosen in turn by position
        };

        // Lays the plans out theme by theme, so plan theme * perTheme + position belongs to that
        // theme. Both pedal builders rely on this when they replace plans by index. With ten per
        // theme, plan 23 is "Lead 4": position 3 picks the second of its two chains, and its
        // fourth effect, TAPEECHO, is switched off.
        std::vector<PatchPlan> themedPatches (const std::vector<Theme>& themes, size_t perTheme)
        {
            std::vector<PatchPlan> plans;
            for (const auto& theme : themes)
                for (size_t position = 0; position < perTheme; ++position)
                {
                    PatchPlan plan;
                    plan.name = std::string (theme.name) + " " + std::to_string (position + 1);
                    plan.english = std::string (theme.english) + " Variation " + std::to_string (position + 1) + ".";
                    plan.japanese = std::string (theme.japanese) + "（バリエーション" + std::to_string (position + 1) + "）";
                    // A copy, so that switching an effect off below leaves the theme's chain as it
                    // was for the positions that reuse it.
                    plan.chain = theme.chains[position % theme.chains.size()];
                    // Every fourth patch has its modulation or second effect switched off.
                    if (position % 4 == 3 && plan.chain.size() > 3)
                        plan.chain[3].on = false;
                    plans.push_back (std::move (plan));
                }
            return plans;
        }

        // Replaces the content's patches with images of the plans. The index of a plan is also its
        // seed, so moving a plan changes its parameter values and patch level. The content needs
        // its modules and patch support block by now.
        void writePatches (PedalContent& content, const std::vector<PatchPlan>& plans)
        {
            const PatchWriter writer (content);
            content.patches.clear();
            for (size_t i = 0; i < plans.size(); ++i)
                content.patches.push_back (writer.build (plans[i], uint32_t (i)));
        }

        PedalDeviceData::Support support (uint32_t groupMask, uint64_t levelMask, uint8_t level, uint8_t slots)
        {
            PedalDeviceData::Support block;
            block.groupMask = groupMask;
            block.levelMask = levelMask;
            // Gives the level to each position whose bit is set in the mask and leaves the others
            // at their initial value. Mask 0xF with level 4 sets levels 0 to 3 to 4.
            for (size_t i = 0; i < 64; ++i)
                if (((levelMask >> i) & 1u) != 0)
                    block.levels[i] = level;
            // PatchWriter reads this byte back as the number of module entries in a patch.
            block.lastByte = slots;
            return block;
        }

        // The global settings as the pedal leaves the factory: reference pitch 440 Hz, the given tuner
        // type without flat tuning, the sound bypassed while tuning, the monitor balance in the middle
        // and the recording gain at 0 dB.
        PedalDeviceData::GlobalData factorySettings (uint16_t tempo, uint8_t tunerType, bool autoSave)
        {
            using Global = PedalDeviceData::GlobalData;
            // The values not assigned below keep what a new GlobalData holds.
            Global data;
            data.tempo = tempo;
            data.values[Global::flag10] = 1;
            data.values[Global::tunerCalibration] = 5;
            data.values[Global::tunerType] = tunerType;
            data.values[Global::autoSave] = autoSave ? 1 : 0;
            data.values[Global::monitorBalance] = 50;
            data.values[Global::recordingGain] = 6;
            return data;
        }

        // Builds the guitar pedal: ten themes of ten patches, five of which are then replaced by
        // special ones. The support blocks come first because catalog takes its group mask from
        // one and writePatches its masks and slot count from the other.
        PedalContent rSeries()
        {
            PedalContent content;
            content.model = SimulatedPedal::Model::vornRSeries;
            content.deviceId = SimulatedPedal::vornRSeriesDeviceId;
            content.modelName = "VORN R Series";
            content.colour = 0x2A3F55;
            content.footSwitches = 4;
            // A pedal of group 1 with nine slots: its modules, its patches and the clips cut from them
            // carry its masks.
            content.kfxSupport = support (0x1, 0xF, 4, 9);
            // The nine slots set here are enough for each chain below; the longest, the first Lead
            // chain, takes eight.
            content.patchSupport = support (0x1, 0x1, 0, 9);
            // The base names in the first column are the keys that the chains below use, so
            // renaming a row means renaming it there too. Rows with another place than
            // Place::pedal are there so that patches can refer to a module the pedal lacks and the
            // lists have something to offer.
            content.modules = catalog (content.kfxSupport.groupMask, {
                { "COMP", "Comp", Category::dynamics, 0x110, Kind::compressor, 4.5f, false, Place::pedal, true },
                { "LIMITER", "Limiter", Category::dynamics, 0x111, Kind::limiter, 5.0f },
                { "GATE", "NoiseGate", Category::dynamics, 0x112, Kind::gate, 3.0f },
                { "AUTOWAH", "AutoWah", Category::filter, 0x120, Kind::autoWah, 8.0f },
                { "GRAPHEQ", "GraphicEQ", Category::filter, 0x121, Kind::equaliser, 6.5f },
                { "OVERDRV", "OverDrive", Category::drive, 0x130, Kind::drive, 9.0f, false, Place::pedal, true },
                { "FUZZBOX", "FuzzBox", Category::drive, 0x131, Kind::drive, 9.5f },
                { "DISTPLUS", "Dist+", Category::drive, 0x132, Kind::drive, 10.0f },
                { "CLEANAMP", "CleanAmp", Category::amp, 0x140, Kind::amp, 18.0f },
                { "CRUNCH", "CrunchAmp", Category::amp, 0x141, Kind::amp, 19.0f },
                { "STACK", "StackAmp", Category::amp, 0x142, Kind::amp, 31.0f, true },
                { "CAB412", "Cab 4x12", Category::cabinet, 0x150, Kind::cabinet, 12.0f },
                { "CHORUS", "Chorus", Category::modulation, 0x160, Kind::modulation, 11.0f, false, Place::pedal, true },
                { "FLANGER", "Flanger", Category::modulation, 0x161, Kind::modulation, 11.5f },
                { "PHASER", "Phaser", Category::modulation, 0x162, Kind::modulation, 10.5f, false, Place::removed },
                { "TREMOLO", "Tremolo", Category::modulation, 0x163, Kind::tremolo, 7.0f },
                { "ROTARY", "Rotary", Category::modulation, 0x164, Kind::modulation, 28.0f, true },
                { "OCTAVER", "Octaver", Category::special, 0x170, Kind::pitch, 20.0f },
                { "PITCH", "PitchShift", Category::special, 0x171, Kind::pitch, 24.0f },
                { "DIGIDLY", "DigitalDly", Category::delay, 0x180, Kind::delay, 14.0f, false, Place::pedal, true },
                { "TAPEECHO", "TapeEcho", Category::delay, 0x181, Kind::delay, 16.0f },
                { "PINGPONG", "PingPong", Category::delay, 0x182, Kind::delay, 15.0f },
                { "HALL", "HallReverb", Category::reverb, 0x190, Kind::reverb, 34.0f, true },
                { "ROOM", "Room", Category::reverb, 0x191, Kind::reverb, 17.0f },
                { "SPRING", "Spring", Category::reverb, 0x192, Kind::reverb, 15.5f },
                { "PLATE", "Plate", Category::reverb, 0x193, Kind::reverb, 18.5f },
                { "WAH", "Wah", Category::pedal, 0x1B0, Kind::pedal, 6.0f },
                { "VOLUME", "Volume", Category::pedal, 0x1B1, Kind::pedal, 2.0f },
                { "TAPTEMPO", "TapTempo", Category::tempo, 0x1E0, Kind::tempo, 1.0f },
                { "LOOPER", "Looper", Category::looper, 0x1F0, Kind::looper, 12.0f },
                { "SHIMMER", "Shimmer", Category::reverb, 0x194, Kind::reverb, 36.0f, false, Place::serverOnly },
                { "RINGMOD", "RingMod", Category::special, 0x172, Kind::modulation, 9.0f, false, Place::serverOnly },
                { "BITCRUSH", "BitCrush", Category::special, 0x173, Kind::drive, 8.0f, false, Place::serverOnly },
                { "SYNTHGTR", "SynthGuitar", Category::special, 0x174, Kind::pitch, 40.0f, false, Place::incompatible },
            });

            content.layout.transferChunkSize = 1024;
            // One bank of 100 patches in groups of 10, matching the ten themes of ten below, so
            // that each theme fills one group. With the formats that follow, patch 23 is in group
            // 2 at position 3: letter C and digit 3.
            content.layout.patchesPerBank = 100;
            content.layout.patchesPerGroup = 10;
            content.layout.numberingMode = 0;
            content.layout.groupFormat = { 2, 0, 0, 0 };    // upper-case letter
            content.layout.positionFormat = { 1, 0, 0, 0 }; // one decimal digit
            content.layout.positionBase = 0;
            content.layout.bankFormat = { 0, 0, 0, 0 };     // hidden

            content.productInfo = { 100, 0, 4, 0 }; // guitar tunings
            content.globalData = factorySettings (120, 0, false); // the chromatic tuner

            // The order of the themes fixes the patch numbers: Clean takes 0 to 9, Crunch 10 to
            // 19, and so on up to Lab at 80 to 89 and Tools at 90 to 99. The replacements below
            // depend on it, so a theme added or removed here shifts what they overwrite.
            auto plans = themedPatches ({
                { "Clean", "Sparkling clean tone with compression, chorus and a short room.", "コンプとコーラスを加えたきらびやかなクリーントーン",
                  { { { "COMP" }, { "CLEANAMP" }, { "CAB412" }, { "CHORUS" }, { "DIGIDLY" }, { "HALL" } },
                    { { "COMP" }, { "CLEANAMP" }, { "CAB412" }, { "TREMOLO" }, { "ROOM" } } } },
                { "Crunch", "Crunchy rhythm tone that cleans up with your picking.", "ピッキングで歪みが変化するクランチサウンド",
                  { { { "OVERDRV" }, { "CRUNCH" }, { "CAB412" }, { "TREMOLO" }, { "SPRING" } },
                    { { "GATE" }, { "CRUNCH" }, { "CAB412" }, { "FLANGER" }, { "ROOM" } } } },
                { "Lead", "Singing lead with a long delay and a big hall.", "ロングディレイとホールリバーブのリードサウンド",
                  { { { "COMP" }, { "DISTPLUS" }, { "STACK" }, { "CAB412" }, { "DIGIDLY" }, { "HALL" } },
                    { { "OVERDRV" }, { "STACK" }, { "CAB412" }, { "TAPEECHO" }, { "PLATE" } } } },
                { "Heavy", "Tight high-gain tone with a noise gate and a scooped EQ.", "ノイズゲートとイコライザーで締まったハイゲインサウンド",
                  { { { "GATE" }, { "FUZZBOX" }, { "STACK" }, { "CAB412" }, { "GRAPHEQ" }, { "PLATE" } } } },
                { "Ambient", "Swells and shimmering repeats for pads.", "ボリューム奏法と揺らぐディレイのアンビエントサウンド",
                  { { { "VOLUME" }, { "CLEANAMP" }, { "CAB412" }, { "PITCH" }, { "TAPEECHO" }, { "HALL" } } } },
                { "Blues", "Warm overdriven blues with a wah in front.", "ワウを前段に置いた温かいブルースサウンド",
                  { { { "WAH" }, { "OVERDRV" }, { "CRUNCH" }, { "CAB412" }, { "ROOM" } } } },
                { "Funk", "Quacky auto-wah and a bright clean amp.", "オートワウと明るいクリーンアンプのファンクサウンド",
                  { { { "AUTOWAH" }, { "COMP" }, { "CLEANAMP" }, { "CAB412" }, { "FLANGER" } },
                    { { "AUTOWAH" }, { "COMP" }, { "CLEANAMP" }, { "CAB412" }, { "PHASER" } } } },
                { "Wash", "Rotary speaker and ping-pong repeats.", "ロータリースピーカーとピンポンディレイ",
                  { { { "CHORUS" }, { "ROTARY" }, { "CLEANAMP" }, { "CAB412" }, { "PINGPONG" }, { "PLATE" } } } },
                { "Lab", "Octaves, fuzz and pitch for experiments.", "オクターブとファズとピッチの実験的なサウンド",
                  { { { "OCTAVER" }, { "FUZZBOX" }, { "CRUNCH" }, { "CAB412" }, { "PITCH" }, { "PINGPONG" } } } },
                { "Tools", "A utility patch.", "ユーティリティパッチ",
                  { { { "COMP" }, { "CLEANAMP" }, { "CAB412" }, { "LIMITER" } } } },
            }, 10);

            // The last group holds the special patches.
            plans[90] = { "Looper", "Record a loop and play over it.", "ループを録音して重ねて演奏します",
                          { { "COMP" }, { "CLEANAMP" }, { "CAB412" }, { "LOOPER" } } };
            // TAPTEMPO in slot 0 sets bit 0 of the tempo mask in the image.
            plans[91] = { "TapDelay", "Tap the tempo and the delay follows it.", "タップしたテンポにディレイが追従します",
                          { { "TAPTEMPO" }, { "CLEANAMP" }, { "CAB412" }, { "DIGIDLY" } } };
            // Combines both special masks: the tempo module in slot 0 gives values[6] = 1 and the
            // looper in slot 4 gives values[5] = 0x10.
            plans[92] = { "Loop+Dly", "A looper after a tempo-synced delay.", "テンポ同期ディレイの後にルーパー",
                          { { "TAPTEMPO" }, { "CRUNCH" }, { "CAB412" }, { "TAPEECHO" }, { "LOOPER" } } };
            // This plan and the next take the places of Lab 9 and Lab 10. SHIMMER has a serverOnly
            // row in the catalog, which is what lets its id be written; without that row the
            // effect would simply be dropped.
            plans[88] = { "Shimmer", "Needs the Shimmer module from the server.", "サーバーのシマーモジュールが必要です",
                          { { "CLEANAMP" }, { "CAB412" }, { "SHIMMER" } } };
            // The last argument replaces the pedal's group mask 0x1 in the image with 0x4. The
            // modules are ordinary ones of this pedal, so the mask alone marks the patch as made
            // for another model.
            plans[89] = { "R1 Patch", "Made for another model of the series.", "シリーズの別モデル用のパッチです",
                          { { "COMP" }, { "CLEANAMP" }, { "CAB412" } }, 0x4 };
            // Comes after the replacements, because the images are built from the plans here and
            // later changes to a plan would not reach them.
            writePatches (content, plans);
            content.selectedPatch = 0;
            return content;
        }

        // Joins the images, each padded with zeros to a whole number of chunks, so that every
        // image starts on a chunk boundary. The chunk size must not be 0.
        std::vector<uint8_t> allPatchFile (const std::vector<Bytes>& patches, uint16_t chunkSize)
        {
            std::vector<uint8_t> bytes;
            for (const auto& image : patches)
            {
                bytes.insert (bytes.end(), image.begin(), image.end());
                // With chunks of 1024, an image of 1500 bytes leaves a remainder of 476 and gets
                // 548 zeros, making 2048. The outer modulo keeps an image that already fits
                // exactly from gaining a whole empty chunk.
                bytes.resize (bytes.size() + (chunkSize - image.size() % chunkSize) % chunkSize, 0);
            }
            return bytes;
        }

        // Builds the bass pedal in the same order as rSeries, then adds the models it can emulate.
        // These come last, because each one's initial patches are written from the finished
        // content and plans.
        PedalContent tmx4()
        {
            PedalContent content;
            content.model = SimulatedPedal::Model::tmx4;
            content.deviceId = SimulatedPedal::tmx4DeviceId;
            content.modelName = "TMX-4";
            content.colour = 0x5A2A2A;
            content.footSwitches = 3;
            // A pedal of group 2 with six slots.
            content.kfxSupport = support (0x2, 0x3, 3, 6);
            content.patchSupport = support (0x2, 0x1, 0, 6);
            // TAPTEMPO and LOOPER repeat the numbers of the other pedal's catalog, but carry this
            // pedal's group mask.
            content.modules = catalog (content.kfxSupport.groupMask, {
                { "BASSCOMP", "BassComp", Category::dynamics, 0x210, Kind::compressor, 5.0f, false, Place::pedal, true },
                { "ENVFILT", "EnvFilter", Category::filter, 0x220, Kind::autoWah, 9.0f },
                { "BASSEQ", "BassEQ", Category::filter, 0x221, Kind::equaliser, 6.0f },
                { "BASSDRV", "BassDrive", Category::drive, 0x230, Kind::drive, 9.0f, false, Place::pedal, true },
                { "FUZZBASS", "FuzzBass", Category::drive, 0x231, Kind::drive, 9.5f },
                { "BASSAMP", "BassAmp", Category::amp, 0x240, Kind::amp, 30.0f, true },
                { "FLIPTOP", "FlipTop", Category::amp, 0x241, Kind::amp, 18.0f },
                { "CAB810", "Cab 8x10", Category::cabinet, 0x250, Kind::cabinet, 12.0f },
                { "CAB115", "Cab 1x15", Category::cabinet, 0x251, Kind::cabinet, 11.0f },
                { "BCHORUS", "BassChorus", Category::modulation, 0x260, Kind::modulation, 11.0f },
                { "BFLANGE", "BassFlange", Category::modulation, 0x261, Kind::modulation, 11.0f, false, Place::removed },
                { "OCTABASS", "OctaBass", Category::special, 0x270, Kind::pitch, 20.0f },
                { "BSYNTH", "BassSynth", Category::special, 0x271, Kind::pitch, 32.0f, true },
                { "BDELAY", "BassDelay", Category::delay, 0x280, Kind::delay, 14.0f },
                { "BROOM", "BassRoom", Category::reverb, 0x290, Kind::reverb, 15.0f },
                { "BASSWAH", "BassWah", Category::pedal, 0x2B0, Kind::pedal, 6.0f },
                { "TAPTEMPO", "TapTempo", Category::tempo, 0x1E0, Kind::tempo, 1.0f },
                { "LOOPER", "Looper", Category::looper, 0x1F0, Kind::looper, 12.0f },
                { "SUBOCT", "SubOctave", Category::special, 0x272, Kind::pitch, 18.0f, false, Place::serverOnly },
                { "MULTICMP", "MultiComp", Category::dynamics, 0x211, Kind::compressor, 9.0f, false, Place::serverOnly },
                { "VINTAMP", "VintageAmp", Category::amp, 0x242, Kind::amp, 22.0f, false, Place::incompatible },
            });

            content.layout.transferChunkSize = 1024;
            // Matches the six themes of ten patches below.
            content.layout.patchesPerBank = 60;
            content.layout.patchesPerGroup = 10;
            content.layout.numberingMode = 2; // numbered from 1
            content.layout.positionFormat = { 0, 0, 0, 0 };
            content.layout.groupFormat = { 0, 0, 0, 0 };
            content.layout.bankFormat = { 0, 0, 0, 0 };

            content.productInfo = { 80, 0, 3, 1 }; // bass tunings
            content.globalData = factorySettings (96, 1, true); // the bass tuner, saving edits itself

            const std::vector<Theme> themes {
                { "Finger", "Round finger-style bass with a touch of compression.", "コンプを少し加えた丸いフィンガーベース",
                  { { { "BASSCOMP" }, { "FLIPTOP" }, { "CAB115" }, { "BROOM" } } } },
                { "Slap", "Punchy slap tone with a scooped EQ.", "イコライザーで中域を削ったスラップサウンド",
                  { { { "BASSCOMP" }, { "BASSEQ" }, { "BASSAMP" }, { "CAB810" } } } },
                { "Pick", "Growling pick tone with drive.", "ドライブを加えたピック弾きのサウンド",
                  { { { "BASSDRV" }, { "BASSAMP" }, { "CAB810" }, { "BCHORUS" } } } },
                { "Fuzz", "Fat fuzz bass for riffs.", "リフ向けの太いファズベース",
                  { { { "FUZZBASS" }, { "FLIPTOP" }, { "CAB810" }, { "BDELAY" } } } },
                { "Synth", "Synth bass and octaves.", "シンセベースとオクターブ",
                  { { { "ENVFILT" }, { "BSYNTH" }, { "CAB115" }, { "OCTABASS" } } } },
                { "Dub", "Dub bass with a tempo delay and a looper.", "テンポディレイとルーパーのダブベース",
                  { { { "TAPTEMPO" }, { "FLIPTOP" }, { "CAB115" }, { "BDELAY" }, { "LOOPER" } },
                    { { "BASSWAH" }, { "FLIPTOP" }, { "CAB115" }, { "BFLANGE" } } } },
            };
            // Dub, the last theme, holds plans 50 to 59, so the two replacements below take the
            // places of Dub 9 and Dub 10.
            auto plans = themedPatches (themes, 10);
            plans[58] = { "SubOct", "Needs the SubOctave module from the server.", "サーバーのサブオクターブモジュールが必要です",
                          { { "SUBOCT" }, { "FLIPTOP" }, { "CAB115" } } };
            // Group mask 0x1 is the one rSeries uses, while this pedal's own is 0x2.
            plans[59] = { "R8 Patch", "Made for a guitar model.", "ギターモデル用のパッチです",
                          { { "BASSCOMP" }, { "FLIPTOP" }, { "CAB115" } }, 0x1 };
            writePatches (content, plans);
            content.selectedPatch = 0;

            // The models it can emulate; the first is the one it emulates. Each one's initial patches
            // are the content's patches under its own name.
            // The model data names each model's patch layout; the A2 keeps fewer patches.
            struct Emulation
            {
                uint32_t id;
                const char* name;
                // Put in front of the patch names of a model other than the first, as in "B6
                // Finger 1".
                const char* stem;
                uint32_t colour;
                uint16_t patchCount;
            };
            // True for the first model alone, whose patches keep their plain names and so match
            // the patches the content itself holds.
            bool current = true;
            for (const auto& emulation : { Emulation { 0x71, "VORN B4", "B4", 0x5A2A2A, 60 }, Emulation { 0x72, "VORN B6", "B6", 0x2A5A3A, 60 },
                                           Emulation { 0x73, "VORN A2", "A2", 0x3A3A6A, 50 } })
            {
                // A fresh copy for each model, so the prefixes do not pile up from one pass to the
                // next.
                auto renamed = plans;
                if (! current)
                    for (auto& plan : renamed)
                        plan.name = std::string (emulation.stem) + " " + plan.name;
                current = false;
                // writePatches replaces the patches of the content it is given, so it works on a
                // copy here and the pedal's own patches stay as they are. The copy has the same
                // modules and masks, and the seeds are the same, so the models differ in patch
                // names but not in sound settings.
                PedalContent initial = content;
                writePatches (initial, renamed);
                // Cuts the list to the model's own count: 50 of 60 for the A2, which loses the Dub
                // theme and the two special patches. The minimum keeps resize from adding empty
                // images if a model were given a larger count than there are plans.
                initial.patches.resize (std::min<size_t> (initial.patches.size(), emulation.patchCount));
                // The bank size is capped at the patch count, which gives 60, 60 and 50; group and
                // chunk size are those of the pedal.
                const EmulationIdentity identity { emulation.id, emulation.name, emulation.patchCount,
                                                   uint16_t (std::min<int> (emulation.patchCount, content.layout.patchesPerBank)),
                                                   content.layout.patchesPerGroup, content.layout.transferChunkSize };
                content.emulations.push_back ({ emulation.id, emulation.name, emulation.stem, emulation.colour, identity.encode(),
                                                allPatchFile (initial.patches, content.layout.transferChunkSize) });
            }
            // Has to follow the loop, as front() needs at least one entry. It gives 0x71, the
            // first model listed.
            content.emulatedModel = content.emulations.front().modelId;
            return content;
        }
    }

    // Renders the module as the bytes of its effect file. The file is built anew on each call from
    // the module's fields and its category's texts; nothing is cached.
    juce::MemoryBlock ContentModule::file() const
    {
        const auto found = categories().find (category());
        // A category without a text of its own borrows the texts and colour of the special
        // effects, though the effect id keeps the real category.
        const auto& text = found != categories().end() ? found->second : categories().at (Category::special);

        EffectFileBuilder builder;
        // Made for the pedals of one group; the incompatible one for a group no simulated pedal has.
        builder.groupMask = place == ModulePlace::incompatible ? 0x8 : groupMask;
        builder.levelMask = 0x1;
        builder.levels = {};
        builder.levels[0] = 2;
        builder.minLevel = 1;
        builder.effectId = effectId;
        // Cuts longer titles to 11 characters; "SynthGuitar" just fits. The descriptions below use
        // the full title.
        builder.name = title.substr (0, 11);
        builder.category = text.name;
        // Splits the packed colour from the top byte down: 0xE0702A becomes 0xE0, 0x70 and 0x2A.
        builder.colour = { uint8_t (text.colour >> 16), uint8_t (text.colour >> 8), uint8_t (text.colour) };
        builder.picture = modulePicture (effectId, int (parameters.size()), twoSlots);
        builder.text ("TXE1", title + ": " + text.english + ".")
            .text ("TXJ1", shiftJis (title + "：" + text.japanese + "。"))
            .info (infoValue, dspLoad)
            .help ("PRME", helpJson (*this, true))
            .help ("PRMJ", helpJson (*this, false));
        return builder.build();
    }

    // Describes the module as the pedal reports it. The ranges hold one entry more than there are
    // parameters, because the first is for the module itself and carries the count. A gate gives {
    // 2, 0, 0, 0 } followed by { 100, 0, 100, 0 } twice.
    PedalDeviceData::EffectEntry ContentModule::parameterInfo() const
    {
        PedalDeviceData::EffectEntry entry;
        entry.fileName = fileName();
        // Fills the bytes from the effect id, so that they differ between modules yet stay the
        // same from run to run. The four id bytes repeat, and adding the index tells the repeats
        // apart: a low id byte of 0x10 gives 0x10 at index 0 and 0x14 at index 4. The mask keeps
        // each byte below 0x80.
        for (size_t i = 0; i < entry.deviceInfo.size(); ++i)
            entry.deviceInfo[i] = uint8_t ((effectId >> (8 * (i % 4))) + i) & 0x7F;
        entry.deviceInfoFlag = twoSlots ? 1 : 0;
        entry.ranges.push_back ({ uint16_t (parameters.size()), 0, 0, 0 }); // the module's own
        for (const auto& parameter : parameters)
            entry.ranges.push_back ({ parameter.max, 0, parameter.max, parameter.flags });
        return entry;
    }

    // Carries the installed state along, so the list can name a module whose file is not on the
    // pedal.
    PedalEffectList::Entry ContentModule::listEntry() const
    {
        return { fileName(), version, favorite, installed(), effectId, {} };
    }

    // Builds the whole content anew on each call; a model other than tmx4 gets the R series.
    PedalContent PedalContent::of (SimulatedPedal::Model model)
    {
        return model == SimulatedPedal::Model::tmx4 ? tmx4() : rSeries();
    }

    // Compares the exact base name, without an extension, and returns the first match or null. The
    // pointer leads into the modules vector, so it must not be kept across a change to that vector
    // or beyond the content's life.
    const ContentModule* PedalContent::findModule (const std::string& baseName) const
    {
        for (const auto& module : modules)
            if (module.baseName == baseName)
                return &module;
        return nullptr;
    }

    // Returns the list file first, then the installed modules in catalog order. Two separate tests
    // decide what goes where: onPedalList puts a module into the list, installed adds its file, so
    // a module can be listed without having a file.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> PedalContent::pedalFiles() const
    {
        std::vector<PedalEffectList::Entry> entries;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        for (const auto& module : modules)
        {
            if (module.onPedalList())
                entries.push_back (module.listEntry());
            if (module.installed())
            {
                // Held in a variable because the pointer below leads into it; the bytes are copied
                // out before it goes away.
                const auto file = module.file();
                const auto* bytes = static_cast<const uint8_t*> (file.getData());
                files.emplace_back (module.fileName(), std::vector<uint8_t> (bytes, bytes + file.getSize()));
            }
        }
        // Added after the loop, because the list can be built only once its entries are complete,
        // yet it has to stand first.
        files.insert (files.begin(), { PedalEffectList::fileName, PedalEffectList::build (entries) });
        return files;
    }

    // Loads files, device data and patches onto the target and leaves the content unchanged, so
    // one content can be installed on several pedals.
    void PedalContent::installOn (CompletePedal& target) const
    {
        target.files.setTotalSpace (totalSpace);
        // pedalFiles returns a temporary that the loop keeps alive to its end, so the bytes can be
        // moved out of it without touching the content.
        for (auto& [name, bytes] : pedalFiles())
            target.files.addFile (name, std::move (bytes));

        // The pedal reports its bypass module first; the host passes over it.
        std::vector<PedalDeviceData::EffectEntry> info { { "BYPASS.KF2", {}, 0, { { 0, 0, 0, 0 } } } };
        // The same test and order as in pedalFiles, so the descriptions match the module files one
        // for one after the bypass entry.
        for (const auto& module : modules)
            if (module.installed())
                info.push_back (module.parameterInfo());
        target.data.setEffectEntries (std::move (info));
        target.data.setProductInfo (productInfo);
        target.data.setGlobalData (globalData);
        target.data.setKfxSupport (kfxSupport);
        target.data.setPatchSupport (patchSupport);
        target.data.setEmulatedModel (emulatedModel);
        target.data.setSubCheckAnswer (0);

        target.patches.setLayout (layout);
        target.patches.setPatches (patches);
        target.patches.setSelected (selectedPatch);
        // With no patches, or a selection past the end, the edit buffer is left as it is instead
        // of reading outside the vector.
        if (selectedPatch < patches.size())
            target.patches.setEditBuffer (patches[selectedPatch]); // the device data's dump follows it
    }
}
