-- The sign-in + list + download mix: a quarter each of identity-login (a page's sign-in
-- step), session/ssid with an ssid an earlier answer gave, the folder list and the download
-- of the small file. BENCH_SESSION and BENCH_FILE come from bench_service.
local session = os.getenv("BENCH_SESSION")
local file = os.getenv("BENCH_FILE")
local group = os.getenv("BENCH_GROUP")
local json = { ["Content-Type"] = "application/json" }
local auth = { ["X-Zeb-Session"] = session }
local ssids = {}
local turn = 0
errors = 0

function request()
  turn = turn + 1
  local k = turn % 4
  if k == 1 then
    local ssid = table.remove(ssids)
    if ssid then
      return wrk.format("POST", "/api/v1/session/ssid", json, '{"ssid":"' .. ssid .. '"}')
    end
  elseif k == 2 then
    return wrk.format("GET", "/api/v1/files?groupid=" .. group .. "&parentid=0", auth)
  elseif k == 3 then
    return wrk.format("GET", "/api/v1/files/" .. file .. "/content", auth)
  end
  return wrk.format("POST", "/api/v1/web/identity-login", json, '{"type":2,"identity":"wx-li"}')
end

function response(status, headers, body)
  if status >= 400 then
    errors = errors + 1
  end
  local ssid = body and body:match('"ssid":"([^"]+)"')
  if ssid and #ssids < 64 then
    table.insert(ssids, ssid)
  end
end

local threads = {}
function setup(thread)
  table.insert(threads, thread)
end

function done(summary, latency, requests)
  local failed = 0
  for _, t in ipairs(threads) do
    failed = failed + t:get("errors")
  end
  local e = summary.errors
  io.write(string.format("MIX %d %.1f %.3f %.3f %d\n", summary.requests, summary.requests / (summary.duration / 1e6),
    latency:percentile(50) / 1000, latency:percentile(99) / 1000,
    failed + e.connect + e.read + e.write + e.status + e.timeout))
end
