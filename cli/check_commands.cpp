#include "cli/check_commands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/convert_command.h"
#include "cli/exit_codes.h"
#include "cli/output_file.h"
#include "core/app_state.h"
#include "database/database_file.h"
#include "database/system_database.h"
#include "firmware/firmware_image.h"
#include "firmware/upgrade_firmware.h"
#include "platform/console/console_ui.h"
#include "userpoints/user_point_area.h"
#include "userpoints/user_point_file.h"

namespace cli {

namespace {

using Bytes = std::vector<std::uint8_t>;

int Finish(const Options& options, const Bytes& image) {
    std::fflush(stdout);
    if (options.image && !WriteNewOutputFile(*options.image, image)) return kExitFailed;
    return kExitDone;
}

int CheckFirmware(const Options& options) {
    auto image = std::make_unique<vz::FirmwareImage>();
    if (!vz::LoadFirmwareImage(options.file.c_str(), *image)) return kExitFailed;
    std::uint8_t version = image->bytes[vz::kVersionOffset];
    std::printf("Software Version : %d.%d\n", version >> 4, version & 0x0F);
    std::printf("Language : %s\n", vz::LanguageName(image->bytes[vz::kLanguageOffset]));
    std::printf("Image : %u bytes for page 0\n", static_cast<unsigned>(vz::kFirmwareImageSize));
    return Finish(options, Bytes(image->bytes, image->bytes + vz::kFirmwareImageSize));
}

int CheckDatabase(const Options& options) {
    // The file is chosen as the job chooses it, so that its form follows
    // the extension in the same way.
    char szFile[vz::kDatabasePathSize];
    char FileExt[vz::kFileExtSize];
    if (!vz::SelectDatabaseFile(szFile, FileExt)) return kExitFailed;
    vz::TextFile file = vz::OpenDatabaseFile(szFile);
    if (!file) return kExitFailed;
    vz::DatabaseHeader header;
    switch (vz::ReadDatabaseHeader(file.get(), FileExt, &header)) {
        case vz::HeaderOutcome::Ok: break;
        case vz::HeaderOutcome::UnknownForm: return kExitFailed;
        case vz::HeaderOutcome::BadHeader: vz::ShowBadDatabaseHeader(szFile); return kExitFailed;
    }
    auto db = std::make_unique<vz::SystemDatabase>();
    if (!vz::PackSystemDatabase(file.get(), header, db.get())) {
        return kExitFailed;
    }
    std::printf("db_ver : 0x%08X (%02d/%02d/%04d - %02d:%02d:%02d)\n", static_cast<unsigned>(db->db_ver), header.day,
                header.month, 2000 + header.year, header.hour, header.minute, header.second);
    unsigned total = 0;
    for (int k = 0; k < vz::kSectorCount; ++k) {
        const std::uint8_t* head = db->sectors[k];
        unsigned count = static_cast<unsigned>(head[vz::kSectorCountOffset] << 8 | head[vz::kSectorCountOffset + 1]);
        total += count;
        std::printf("Sector %d/%d : %u records\n", k + 1, vz::kSectorCount, count);
    }
    std::printf("Records : %u\n", total);
    Bytes image;
    image.reserve(vz::kSectorCount * vz::kSectorSize);
    for (const auto& sector : db->sectors) image.insert(image.end(), sector, sector + vz::kSectorSize);
    return Finish(options, image);
}

int CheckPoints(const Options& options) {
    Bytes staging(vz::kUserPointStagingSize);
    std::uint32_t count = 0;
    if (!vz::LoadUserPointFile(options.file.c_str(), staging.data(), &count)) return kExitFailed;
    // As on a device that holds no points yet.
    if (!vz::CheckUserPointTotal(count)) return kExitFailed;
    std::printf("User points : %u\n", static_cast<unsigned>(count));
    Bytes image(vz::kUserCountSize + count * vz::kPointRecordSize);
    vz::StoreUserPointCount(image.data(), static_cast<std::uint16_t>(count));
    std::memcpy(image.data() + vz::kUserCountSize, staging.data(), count * vz::kPointRecordSize);
    return Finish(options, image);
}

}  // namespace

int RunCheckCommand(const Options& options) {
    console::Answers answers;
    answers.filePath = options.file;
    console::configure(answers);
    vz::ResetAppState();
    int code = kExitFailed;
    switch (options.spec->command) {
        case Command::CheckFirmware: code = CheckFirmware(options); break;
        case Command::CheckDatabase:
            code = CheckDatabase(options);
            if (code == kExitDone && options.exportTo) {
                Options map = options;
                map.output = *options.exportTo;
                map.database = true;
                return RunConvert(map);
            }
            break;
        case Command::CheckPoints: code = CheckPoints(options); break;
        default: break;
    }
    // A warning is no refusal, an error box is.
    if (code == kExitDone && console::outcome().errors > 0) return kExitFailed;
    return code;
}

}  // namespace cli
