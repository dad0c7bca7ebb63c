# Build settings: the client identity, the service origins and the keys.
# Each is compiled into common/ (dkbuildsettings.h) and may be overridden at run
# time by the INI file named by ZEBDOCS_CONFIG or found beside the executable
# (see common/dksettings.h); the client identity is fixed at build time.
set(ZEB_CLIENT_VERSION "1.5" CACHE STRING "Client version")
set(ZEB_CHANNEL_ID "12070" CACHE STRING "Distribution channel")
set(ZEB_DRIVE_ORIGIN "https://drive.zebdocs.com" CACHE STRING "Drive (documents) service origin")
set(ZEB_ACCOUNT_ORIGIN "https://account.zebdocs.com" CACHE STRING "Account service origin")
set(ZEB_PAYMENT_ORIGIN "https://pay.zebdocs.com" CACHE STRING "Payment service origin")
set(ZEB_WEB_HOME_ORIGIN "https://www.zebdocs.com" CACHE STRING "Public web home page origin")
set(ZEB_COOKIE_URL "https://.zebdocs.com/" CACHE STRING "URL the service cookies are set for")
set(ZEB_PROBE_URL "http://www.zebdocs.com/robots.txt" CACHE STRING "Reachability probe URL")
set(ZEB_WECHAT_APP_ID "wxzebdocs0000001" CACHE STRING "WeChat application id of the QR-code login")
set(ZEB_STATISTICS_APP_KEY "3f6c1a9e0b7d4c25" CACHE STRING "Application key of the statistics library")

configure_file(${CMAKE_SOURCE_DIR}/common/dkbuildsettings.h.in
               ${CMAKE_BINARY_DIR}/generated/dkbuildsettings.h @ONLY)
