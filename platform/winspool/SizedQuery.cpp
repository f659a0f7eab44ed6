/*
 * Makes the sizing call and the filling call back to back and returns the buffer with the outcome
 * of the last call made, so a caller handles one result.
 */
#include "platform/winspool/SizedQuery.h"

#include "platform/winapi/winerror.h"

namespace winspool {

EnumResult enumeratePrinters(DWORD flags, LPCWSTR name, DWORD level) {
  EnumResult result;
  // EnumPrintersW only reads the name.
  LPWSTR mutableName = const_cast<LPWSTR>(name);
  result.succeeded =
      EnumPrintersW(flags, mutableName, level, nullptr, 0, &result.needed, &result.returned);
  if (!result.succeeded) result.error = GetLastError();
  // Ends an empty listing as a success, and keeps the error of a sizing call that gave no size.
  if (result.needed == 0) return result;
  result.buffer.reset(new BYTE[result.needed]);
  result.secondCall = true;
  // Clears the sizing call's error, which would otherwise stay beside a successful fill.
  result.error = 0;
  result.succeeded = EnumPrintersW(flags, mutableName, level, result.buffer.get(), result.needed,
                                   &result.needed, &result.returned);
  if (!result.succeeded) result.error = GetLastError();
  return result;
}

PrinterQuery queryPrinter(HANDLE printer, DWORD level) {
  PrinterQuery result;
  GetPrinterW(printer, level, nullptr, 0, &result.needed);
  if (result.needed > 0) result.buffer.reset(new BYTE[result.needed]);
  result.succeeded =
      GetPrinterW(printer, level, result.buffer.get(), result.needed, &result.needed);
  if (!result.succeeded) result.error = GetLastError();
  return result;
}

}  // namespace winspool
