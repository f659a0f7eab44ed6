// The information levels, one table each: every member of the level's record, in the record's
// order, and the member of the printer description that it shows. The packing core, the texts
// that a backend keeps for a level and the attributes that the CUPS backend asks for are derived
// from these tables; a field added to a level is one line in its table.
#pragma once

#include "platform/winspool/Backend.h"

#include <cstddef>
#include <type_traits>
#include <variant>

namespace winspool {

// Record member `Member` shows description member `Source`.
template <auto Member, auto Source>
struct Shows {
  static constexpr auto member = Member;
  static constexpr auto source = Source;
};
// Record member `Member` is always null.
template <auto Member>
struct AlwaysNull {
  static constexpr auto member = Member;
  static constexpr std::nullptr_t source = nullptr;
};

template <class... Fields>
struct FieldList {};

// One line per field.
// clang-format off
struct Level1 {
  using Record = PRINTER_INFO_1W;
  static constexpr DWORD number = 1;
  static constexpr bool enumerated = true;
  using R = Record;
  using D = PrinterDescription;
  using Fields = FieldList<Shows<&R::Flags, &D::flags>,
                           Shows<&R::pDescription, &D::description>,
                           Shows<&R::pName, &D::printerName>,
                           Shows<&R::pComment, &D::comment>>;
};

struct Level2 {
  using Record = PRINTER_INFO_2W;
  static constexpr DWORD number = 2;
  static constexpr bool enumerated = true;
  using R = Record;
  using D = PrinterDescription;
  using Fields = FieldList<Shows<&R::pServerName, &D::serverName>,
                           Shows<&R::pPrinterName, &D::printerName>,
                           Shows<&R::pShareName, &D::shareName>,
                           Shows<&R::pPortName, &D::portName>,
                           Shows<&R::pDriverName, &D::driverName>,
                           Shows<&R::pComment, &D::comment>,
                           Shows<&R::pLocation, &D::location>,
                           AlwaysNull<&R::pDevMode>,
                           Shows<&R::pSepFile, &D::sepFile>,
                           Shows<&R::pPrintProcessor, &D::printProcessor>,
                           Shows<&R::pDatatype, &D::datatype>,
                           Shows<&R::pParameters, &D::parameters>,
                           AlwaysNull<&R::pSecurityDescriptor>,
                           Shows<&R::Attributes, &D::attributes>,
                           Shows<&R::Priority, &D::priority>,
                           Shows<&R::DefaultPriority, &D::defaultPriority>,
                           Shows<&R::StartTime, &D::startTime>,
                           Shows<&R::UntilTime, &D::untilTime>,
                           Shows<&R::Status, &D::status>,
                           Shows<&R::cJobs, &D::cJobs>,
                           Shows<&R::AveragePPM, &D::averagePPM>>;
};

struct Level4 {
  using Record = PRINTER_INFO_4W;
  static constexpr DWORD number = 4;
  static constexpr bool enumerated = true;
  using R = Record;
  using D = PrinterDescription;
  using Fields = FieldList<Shows<&R::pPrinterName, &D::printerName>,
                           Shows<&R::pServerName, &D::serverName>,
                           Shows<&R::Attributes, &D::attributes>>;
};

struct Level5 {
  using Record = PRINTER_INFO_5W;
  static constexpr DWORD number = 5;
  static constexpr bool enumerated = true;
  using R = Record;
  using D = PrinterDescription;
  using Fields = FieldList<Shows<&R::pPrinterName, &D::printerName>,
                           Shows<&R::pPortName, &D::portName>,
                           Shows<&R::Attributes, &D::attributes>,
                           Shows<&R::DeviceNotSelectedTimeout, &D::deviceNotSelectedTimeout>,
                           Shows<&R::TransmissionRetryTimeout, &D::transmissionRetryTimeout>>;
};

struct Level6 {
  using Record = PRINTER_INFO_6;
  static constexpr DWORD number = 6;
  static constexpr bool enumerated = false;  // GetPrinterW only
  using R = Record;
  using D = PrinterDescription;
  using Fields = FieldList<Shows<&R::dwStatus, &D::status>>;
};

// clang-format on

template <class... Levels>
struct LevelList {};
using AllLevels = LevelList<Level1, Level2, Level4, Level5, Level6>;

// Calls `f(L{})` with the level of that number; false when no table has it.
template <class F>
bool withLevel(DWORD level, F&& f) {
  return [&]<class... L>(LevelList<L...>) {
    return ((level == L::number && (f(L{}), true)) || ...);
  }(AllLevels{});
}

// Calls `f(Field{})` on every field of level `L`, in the record's order.
template <class L, class F>
constexpr void eachField(F&& f) {
  [&]<class... Fields>(FieldList<Fields...>) { (f(Fields{}), ...); }(typename L::Fields{});
}

// Calls `f(Field{})` on every field of every level.
template <class F>
constexpr void eachFieldOfEveryLevel(F&& f) {
  [&]<class... L>(LevelList<L...>) { (eachField<L>(f), ...); }(AllLevels{});
}

// Whether level `L` shows description member `source`.
template <class L, class T>
constexpr bool shows(T PrinterDescription::*source) {
  using Source = T PrinterDescription::*;
  bool shown = false;
  eachField<L>([&]<class Field>(Field) {
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(Field::source)>, Source>)
      shown = shown || Field::source == source;
  });
  return shown;
}

// A member of the printer description, of either type; monostate for none.
using DescriptionMember =
    std::variant<std::monostate, CompactText PrinterDescription::*, DWORD PrinterDescription::*>;

// Whether the level of that number shows `source`; no level shows monostate.
inline bool shows(DWORD level, const DescriptionMember& source) {
  bool shown = false;
  withLevel(level, [&]<class L>(L) {
    std::visit(
        [&](auto s) {
          if constexpr (!std::is_same_v<decltype(s), std::monostate>) shown = shows<L>(s);
        },
        source);
  });
  return shown;
}

// Drops the texts that level `L` does not show. The numbers stay: the selection reads them.
template <class L>
void keepShown(PrinterDescription& p) {
  eachFieldOfEveryLevel([&]<class Field>(Field) {
    using Source = std::remove_cv_t<decltype(Field::source)>;
    if constexpr (std::is_same_v<Source, CompactText PrinterDescription::*>) {
      if constexpr (!shows<L>(Field::source)) (p.*Field::source).reset();
    }
  });
}

// The same for a level number; level 0, or one that no table has, keeps every text.
inline void keepShown(PrinterDescription& p, DWORD level) {
  withLevel(level, [&]<class L>(L) { keepShown<L>(p); });
}

namespace level_check {

// Converts to any type, to count the members that brace-initialise a record.
struct AnyMember {
  template <class T>
  operator T() const;
};
// Converts to the types of the description's members.
struct AnyDescriptionMember {
  template <class T>
  requires(std::is_same_v<T, DWORD> || std::is_same_v<T, CompactText>) operator T() const;
};
template <class T, class Any, class... A>
constexpr std::size_t members() {
  if constexpr (requires { T{A{}..., Any{}}; })
    return members<T, Any, A..., Any>();
  else
    return sizeof...(A);
}

// Whether the fields of `L` name every member of its record, each once.
template <class L>
constexpr bool coversRecord() {
  std::size_t fields = 0, equal = 0;
  eachField<L>([&]<class A>(A) {
    ++fields;
    eachField<L>([&]<class B>(B) {
      if constexpr (std::is_same_v<decltype(A::member), decltype(B::member)>)
        equal += A::member == B::member ? 1 : 0;
    });
  });
  return equal == fields && fields == members<typename L::Record, AnyMember>();
}

// Whether some level shows each member of the description: the distinct members that the
// tables show are as many as the description has.
constexpr bool showsEveryDescriptionMember() {
  std::size_t distinct = 0, i = 0;
  eachFieldOfEveryLevel([&]<class A>(A) {
    bool seen = std::is_same_v<decltype(A::source), const std::nullptr_t>;
    std::size_t j = 0;
    eachFieldOfEveryLevel([&]<class B>(B) {
      if constexpr (std::is_same_v<decltype(A::source), decltype(B::source)>)
        seen = seen || (j < i && A::source == B::source);
      ++j;
    });
    distinct += seen ? 0 : 1;
    ++i;
  });
  return distinct == members<PrinterDescription, AnyDescriptionMember>();
}

}  // namespace level_check

// A table and its record disagree: a member is missing or named twice, or no level shows a
// member of the description.
static_assert(level_check::coversRecord<Level1>() && level_check::coversRecord<Level2>() &&
              level_check::coversRecord<Level4>() && level_check::coversRecord<Level5>() &&
              level_check::coversRecord<Level6>());
static_assert(level_check::showsEveryDescriptionMember());

}  // namespace winspool
