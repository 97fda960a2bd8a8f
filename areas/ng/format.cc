#include "areas/ng/format.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include "areas/model/area_format.h"
#include "areas/model/backup.h"
#include "areas/model/import_plan.h"
#include "areas/model/new_area.h"
#include "areas/ng/check.h"
#include "areas/ng/database.h"
#include "areas/ng/toml.h"
#include "base/cp437.h"
#include "base/fs/disk.h"
#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/file_metadata.h"
#include "base/fs/site.h"
#include "base/fs/temp_file.h"
#include "base/fs/transaction.h"
#include "base/path.h"
#include "config/settings.h"

// The file is small (the BBS reads it whole at every start), so it is read whole here too: the
// checks, the insertion and its read-back all work on the text as it stands under the lock.
// Rows of /import keep the table's UTF-8; the form's answers come in code page 437 and are turned
// into UTF-8 by ng_area_from_form.

namespace areas::ng {

namespace {

std::string cp(std::string_view utf8) { return base::cp437_from_utf8_or(utf8, '?'); }

std::optional<base::fs::RuntimeError> read_text(const std::string& path, std::string& text) {
  return base::fs::read_whole_file(path, text, kNgMaxFileSize);
}

// The area of an import row (UTF-8 texts) with what the settings fill in for a new area (the
// upload path); an area moved keeps its own values. A table's download path is the one the BBS
// gets: FILEBASE_PATH is never put in front.
model::ExportRow export_row_of(const config::Settings& settings, const model::ImportRow& row) {
  model::ExportRow r;
  r.name = row.area.name;
  r.desc = row.area.desc;
  r.download = row.area.download;
  r.division = row.area.division == model::kTopLevel ? std::string() : row.area.division;
  r.acs = row.area.acs;
  r.upload = row.area.upload.empty() && row.kind == model::RowKind::kNew ? settings.upload_path
                                                                         : row.area.upload;
  r.filelist = row.area.filelist;
  r.types = row.area.types;
  r.barricade = row.area.barricade;
  r.menu = row.area.menu;
  r.division_desc = row.division_desc;
  r.division_acs = row.division_acs;
  r.division_display = row.division_display;
  r.kind = row.kind == model::RowKind::kDivision ? model::kDivisionRow : model::kAreaRow;
  return r;
}

// The full name the BBS will know the new area `a` by: behind its division's key as the file, or
// else a new division, spells it.
std::string full_name_of(const NgNewArea& a, const NgFile& file,
                         const std::vector<NgNewDivision>& divisions) {
  if (a.division == model::kTopLevel) return a.name;
  std::string key = a.division;
  const auto same = [&](const auto& d) { return ng_same(d.key, a.division); };
  if (const auto at = std::find_if(file.divisions.begin(), file.divisions.end(), same);
      at != file.divisions.end()) {
    key = at->key;
  } else if (const auto made = std::find_if(divisions.begin(), divisions.end(), same);
             made != divisions.end()) {
    key = made->key;
  }
  return ng_full_name(key, a.name, true);
}

class NgFormat : public model::AreaFormat {
 public:
  NgFormat(const config::Settings& settings, std::string sys_path, std::size_t longest_description)
      : settings_(settings),
        sys_path_(std::move(sys_path)),
        longest_description_(longest_description) {}

  config::Syntax syntax() const override { return config::Syntax::kNg; }

  model::Listing list_areas(
      const std::string& path,
      const std::function<void(short, const std::string&)>& on_area) const override {
    if (!base::file_exists(path)) return model::Listing::kMissing;
    std::string text;
    if (std::optional<base::fs::RuntimeError> failure = read_text(path, text))
      throw std::move(*failure);
    short number = 0;  // counted as the control file's listing counts
    for (const NgArea& a : read_ng_file(text, sys_path_).areas) on_area(++number, cp(a.full_name));
    return number != 0 ? model::Listing::kListed : model::Listing::kNoArea;
  }

  std::optional<base::fs::RuntimeError> read_known(
      const std::string& path, const std::function<void(const std::string&)>& on_name,
      const std::function<void(const std::string&)>& on_download) const override {
    std::string text;
    if (std::optional<base::fs::RuntimeError> failure = read_text(path, text)) return failure;
    const NgFile file = read_ng_file(text, sys_path_);
    if (file.status == NgStatus::kTooLarge) {
      base::fs::RuntimeError too_large;
      too_large.number = 5;
      too_large.path = path;
      too_large.errno_value = EFBIG;
      return too_large;
    }
    for (const NgArea& a : file.areas) {
      on_name(cp(a.full_name));
      on_name(cp(a.name));
      on_download(a.download);  // as the BBS reads it: a relative path joined to the sys_path
    }
    for (const NgTable& t : file.tables) {
      if (t.kind == NgTable::Kind::kArea) on_download(t.string("download").value_or(""));
    }
    return std::nullopt;
  }

  std::optional<std::string> check_download(const std::string& download) const override {
    NgNewArea a;
    a.name = "x";
    a.division = model::kTopLevel;
    a.download = download;  // a table's path is the one the BBS gets
    return check_ng_new(NgFile{}, sys_path_, {a}, {}, "").areas.front();
  }
  std::size_t longest_description() const override { return longest_description_; }

  bool asks_division() const override { return true; }
  bool takes_areas() const override { return true; }

  std::optional<std::string> check_fields(const model::NewArea& area) const override {
    return check_ng_fields(ng_area_for(settings_, area));
  }
  model::FileCheck check_in_file(const model::NewArea& area, const base::fs::LockedFile& file,
                                 const std::string& shown) const override {
    const std::string text = read_locked(file);
    const NgNewArea a = ng_area_for(settings_, area);
    model::FileCheck result;
    result.refusal = insert_ng_tables(text, sys_path_, {a}, {}, shown).refusal;
    if (!result.refusal) result.full_name = cp(full_name_of(a, read_ng_file(text, sys_path_), {}));
    return result;
  }
  void prepare(const model::NewArea& area, const model::FileCheck&, base::fs::LockedFile& file,
               base::fs::Transaction& transaction, base::fs::Disk& disk) const override {
    const std::string name = file.site.named();
    NgInsertion insertion =
        insert_ng_tables(read_locked(file), sys_path_, {ng_area_for(settings_, area)}, {}, name);
    // The same text as the checks read under the same lock: a refusal here is a fault.
    if (insertion.refusal)
      base::fs::fail_file(5, base::fs::FileOp::kWrite, name, cp(*insertion.refusal));
    prepare_text_replacement(file, insertion.text, model::kBackupName, transaction, disk);
  }

  bool keeps_utf8() const override { return true; }

  std::optional<std::string> check_row(const model::ImportRow& row) const override {
    NgImport one = ng_import_of({export_row_of(settings_, row)}, NgFile{});
    return check_ng_fields(one.areas.front());
  }
  void add_row(const model::ImportRow&, model::ImportTarget& target) const override {
    target.insert = true;
  }

  void plan_target(const std::vector<model::ImportRow>& rows, model::ImportTarget& target,
                   model::ImportPlan& plan) const override {
    const std::string text = read_locked(*target.ctl);
    const long first_line =
        rows[target.rows.empty() ? target.division_rows.front() : target.rows.front()].line;
    // The rows in table order, the divisions among the areas: new divisions come in that order.
    std::vector<std::size_t> in_order = target.rows;
    in_order.insert(in_order.end(), target.division_rows.begin(), target.division_rows.end());
    std::sort(in_order.begin(), in_order.end());
    std::vector<model::ExportRow> wanted;
    for (const std::size_t i : in_order) {
      wanted.push_back(export_row_of(settings_, rows[i]));
      // A type of a control file the BBS does not know (it would ignore it) is named, not written.
      std::string types;
      for (const std::string_view type : model::list_values(wanted.back().types, ' ')) {
        if (ng_known_type(type)) {
          types += (types.empty() ? "" : " ") + std::string(type);
        } else {
          plan.left_out.push_back({rows[i].line, "type " + base::quoted(cp(std::string(type))) +
                                                     " of " + base::quoted(cp(rows[i].area.name)) +
                                                     ": the BBS knows Slow, Staged, NoNew and CD "
                                                     "- not written"});
        }
      }
      wanted.back().types = std::move(types);
      if (rows[i].kind == model::RowKind::kDivision && wanted.back().division.empty())
        plan.problems.push_back({rows[i].line, "a division row needs the division's key"});
    }
    // What an areas.toml has no key for is named, area by area; the rest of the area is written.
    for (const std::size_t i : target.rows) {
      for (const auto& [column, value] :
           {std::pair{"override", &rows[i].area.overrides}, std::pair{"app", &rows[i].area.apps}}) {
        if (model::list_values(*value).empty()) continue;
        plan.left_out.push_back(
            {rows[i].line, std::string(column) + " " + base::quoted(cp(*value)) + " of " +
                               base::quoted(cp(rows[i].area.name)) +
                               ": an areas.toml has no key for it - not written"});
      }
      // An area that takes no uploads (a CD-ROM) has no Upload line in a control file; an
      // areas.toml cannot say so: NG's loader stores its sys_path for an empty upload path.
      if (rows[i].kind == model::RowKind::kArea && rows[i].area.upload.empty()) {
        plan.left_out.push_back(
            {rows[i].line, "upload of " + base::quoted(cp(rows[i].area.name)) +
                               ": none - an areas.toml has no area without one, the BBS takes "
                               "its sys_path " +
                               base::quoted(sys_path_)});
      }
    }
    const NgFile existing = read_ng_file(text, sys_path_, NgKeep::kNoAreas);
    NgImport import = ng_import_of(wanted, existing);
    // The insertion checks everything and reads its text back; only when it refuses are the
    // checks made again here, to name every row that fails (it names the first reason alone).
    NgInsertion insertion =
        insert_ng_tables(text, sys_path_, import.areas, import.divisions, target.file);
    if (!insertion.refusal) {
      target.text = std::move(insertion.text);
      for (std::size_t k = 0; k < target.rows.size(); ++k)
        target.full_names.push_back(full_name_of(import.areas[k], existing, import.divisions));
      // Each new division named at the first row of its key.
      std::unordered_map<std::string, long> first_of_key;
      for (std::size_t k = 0; k < wanted.size(); ++k)
        first_of_key.emplace(ng_folded(wanted[k].division), rows[in_order[k]].line);
      for (const NgNewDivision& d : import.divisions)
        target.new_divisions.emplace_back(first_of_key[ng_folded(d.key)], d.key);
      return;
    }
    if (std::optional<std::string> reason =
            check_ng_file(existing, read_ng_toml(text, {}), target.file)) {
      plan.problems.push_back({first_line, *reason});
      return;
    }
    const NgChecks checks =
        check_ng_new(existing, sys_path_, import.areas, import.divisions, target.file);
    const std::size_t before = plan.problems.size();
    for (std::size_t k = 0; k < checks.areas.size(); ++k) {
      if (checks.areas[k]) plan.problems.push_back({rows[target.rows[k]].line, *checks.areas[k]});
    }
    std::unordered_map<std::string, long> first_row;  // folded division key -> its first row
    for (std::size_t k = wanted.size(); k-- > 0;)
      first_row[ng_folded(wanted[k].division)] = rows[in_order[k]].line;
    for (std::size_t d = 0; d < checks.divisions.size(); ++d) {
      if (!checks.divisions[d]) continue;
      // Named at the first row that carries the new division.
      const auto at = first_row.find(ng_folded(import.divisions[d].key));
      plan.problems.push_back(
          {at != first_row.end() ? at->second : first_line, *checks.divisions[d]});
    }
    if (plan.problems.size() == before) plan.problems.push_back({first_line, *insertion.refusal});
  }

  bool backs_up(const model::ImportTarget&) const override { return true; }

  std::string prepare_target(const model::ImportTarget& target, const std::string& backup_name,
                             base::fs::Transaction& transaction,
                             base::fs::Disk& disk) const override {
    prepare_text_replacement(*target.ctl, target.text, backup_name, transaction, disk);
    return base::fs::find_site(backup_name, false).path();
  }

 private:
  const config::Settings& settings_;
  std::string sys_path_;
  std::size_t longest_description_;
};

// All of `bytes` to the new file `fd` (named `name` in messages), then on disk.
void write_synced(base::fs::Disk& disk, int fd, std::string_view bytes, const std::string& name) {
  if (const int e = disk.write(fd, bytes); e != 0)
    base::fs::fail_errno(e, name, base::fs::FileOp::kWrite);
  if (const int e = disk.sync(fd); e != 0) base::fs::fail_errno(e, name, base::fs::FileOp::kSync);
}

}  // namespace

NgImport ng_import_of(const std::vector<model::ExportRow>& rows, const NgFile& file) {
  NgImport result;
  std::unordered_set<std::string> known;  // folded keys of the file's and the new divisions
  for (const NgDivision& d : file.divisions) known.insert(ng_folded(d.key));
  for (const model::ExportRow& row : rows) {
    const bool division_row = row.kind == model::kDivisionRow;
    if (!division_row) {
      NgNewArea a;
      a.name = row.name;
      a.description = row.desc;
      a.acs = row.acs;
      a.menu = row.menu;
      a.division = row.division.empty() ? "." : row.division;
      a.download = row.download;
      a.upload = row.upload;
      a.filelist = row.filelist;
      a.barricade = row.barricade;
      for (const std::string_view type : model::list_values(row.types, ' '))
        a.types.emplace_back(type);
      result.areas.push_back(std::move(a));
    }
    if (row.division.empty() || (!division_row && row.division_desc.empty() &&
                                 row.division_acs.empty() && row.division_display.empty())) {
      continue;
    }
    if (known.insert(ng_folded(row.division)).second) {
      result.divisions.push_back(
          {row.division, row.division_desc, row.division_acs, row.division_display});
    }
  }
  return result;
}

std::unique_ptr<model::AreaFormat> make_ng_format(const config::Settings& settings,
                                                  std::string sys_path,
                                                  std::size_t longest_description) {
  return std::make_unique<NgFormat>(settings, std::move(sys_path), longest_description);
}

NgNewArea ng_area_for(const config::Settings& settings, const model::NewArea& area) {
  model::NewArea a = area;
  a.download = model::download_path(settings, area.download);
  if (!settings.ask_ul_path) a.upload = settings.upload_path;
  return ng_area_from_form(a);
}

std::string read_locked(const base::fs::LockedFile& file) {
  std::string text;
  if (!file.exists()) return text;
  struct stat st {};
  if (::fstat(file.fd.get(), &st) != 0)
    base::fs::fail_errno(errno, file.site.named(), base::fs::FileOp::kStat);
  // A byte more than the size, to see a file that grows; never more than one byte over the
  // largest size read, which the model then refuses by its size.
  const long long wanted =
      std::min<long long>(st.st_size, static_cast<long long>(kNgMaxFileSize)) + 1;
  text.reserve(static_cast<std::size_t>(wanted));
  const base::fs::ReadResult read = base::fs::read_pieces(file.fd.get(), 0, wanted, 1 << 16,
                                                          [&](std::string_view bytes, long long) {
                                                            text.append(bytes);
                                                            return true;
                                                          });
  if (read.error != 0) base::fs::fail_errno(read.error, file.site.named(), base::fs::FileOp::kRead);
  return text;
}

void prepare_text_replacement(base::fs::LockedFile& file, const std::string& text,
                              const std::string& backup_name, base::fs::Transaction& transaction,
                              base::fs::Disk& disk) {
  base::fs::make_missing(file, std::string(), disk);
  const std::string& name = file.site.named();
  const base::fs::Site backup_site = model::find_backup_site(file, backup_name, disk);

  // The new content first, whole and on disk beside the file, with what the file has besides its
  // bytes.
  struct stat st {};
  if (::fstat(file.fd.get(), &st) != 0) base::fs::fail_errno(errno, name, base::fs::FileOp::kStat);
  base::fs::TempFile next(file.site, disk);
  const bool by_rename =
      base::fs::carry_metadata(file.fd.get(), st, next.fd(), name.c_str(), disk) &&
      st.st_nlink == 1;
  write_synced(disk, next.fd(), text, name);

  // The backup, byte for byte the old file: no closing lines, and every line of a TOML file has its
  // end or is its last.
  model::keep_backup(file, backup_site, backup_name, by_rename, {}, {}, transaction, disk, [&] {
    base::fs::TempFile copy(backup_site, disk);
    if (const int e = disk.write(copy.fd(), read_locked(file)); e != 0)
      base::fs::fail_errno(e, backup_name, base::fs::FileOp::kWrite);
    return copy;
  });
  if (by_rename) {
    transaction.replace(file, std::move(next));
  } else {
    transaction.rewrite(file, std::move(next));
  }
}

}  // namespace areas::ng
