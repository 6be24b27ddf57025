// Syntax lists, services and service lists. None changes once it is made, and each lives for as
// long as anything uses it. They keep the plain records of the interface up to date for those who
// ask.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "foundation/services.h"
#include "network/upper_layer/parameters.h"
#include "quexon/service_lists.h"

namespace quexon {

inline constexpr char kDefaultSyntaxList[] = "SRW_SYNTAX_LIST";
inline constexpr char kEchoServiceList[] = "RLN_ECHO_SERVICE_LIST";
inline constexpr char kEchoService[] = "STANDARD_ECHO";

/// Shares a pooled record.
template <class Record>
std::shared_ptr<Record> share(std::unique_ptr<Record> record) {
  return {record.release(), std::default_delete<Record>(), BufferAllocator<char>()};
}

class SyntaxList : public PooledRecord<Pool::SyntaxListObj> {
 public:
  SyntaxList(std::string_view name, Vector<QX_TRANSFER_SYNTAX> syntaxes);

  std::span<const QX_TRANSFER_SYNTAX> syntaxes() const { return syntaxes_; }
  const SyntaxListObj& record() const { return record_; }

 private:
  const Vector<QX_TRANSFER_SYNTAX> syntaxes_;
  SyntaxListObj record_{};
};

using SyntaxListPtr = std::shared_ptr<const SyntaxList>;

struct Service {
  const SopObj* sop = nullptr;
  SyntaxListPtr syntaxList;
  Roles roles;
  Vector<uint8_t> extendedInfo;
  String relatedGeneralList;
  String serviceClassUid;
};

class ServiceList : public PooledRecord<Pool::ServListObj> {
 public:
  ServiceList(std::string_view name, Vector<Service> services, OperationsWindow window);

  std::span<const Service> services() const { return services_; }
  OperationsWindow window() const {
    return {record_.maxOperationsInvoked, record_.maxOperationsPerformed};
  }

  /// Whether the list itself names verification, which the application then serves.
  bool containsEcho() const { return record_.containsEcho != 0; }

  const ServListObj& record() const { return record_; }

 private:
  const Vector<Service> services_;
  Vector<ServiceEntry> entries_;
  ServListObj record_{};
};

using ServiceListPtr = std::shared_ptr<const ServiceList>;

/// Registered, or loaded from the applications profile now; null when there is none or it is
/// faulty.
SyntaxListPtr findSyntaxList(const char* name);
ServiceListPtr findServiceList(const char* name);

/// Null when the profile has no such section or it is faulty (logged).
SyntaxListPtr readSyntaxList(const char* name);
ServiceListPtr readServiceList(const char* name);

/// Whether it is the SOP class of the service STANDARD_ECHO.
bool isVerification(std::string_view sopClassUid);

}  // namespace quexon
