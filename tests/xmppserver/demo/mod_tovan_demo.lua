-- The demo's sample posters answer: a member's first chat message to a poster who is not online
-- gets a short reply from that poster a moment later, so a newcomer sees a conversation. Later
-- messages to the same poster go unanswered, like a busy poster; a poster who logs in with a real
-- client answers for himself. Posters also accept a member's contact request at once and show as
-- online (resource "desk") to the members who have them as contacts.
--
-- Live chat between members goes into the demo service's chat log, as the real service keeps
-- it, so the client's history and a change of contact show it. The fake service says where (its
-- own address on this machine and a key of its own) through the admin shell, with the host event
-- "tovan-demo/chat-log"; until then nothing is recorded. The module keeps that in the server's
-- own storage, so a restarted server goes on recording where it did without being told again
-- (the fake service tells it once, at its start). A message is recorded before it is
-- delivered, so a chat window that the message opens finds it in its first history page; a log
-- that does not answer delays a message by at most tovan_demo_record_timeout seconds and never
-- loses it.
--
-- Options: tovan_demo_posters, a Lua pattern for the user names that answer (default
-- "^poster%d+$"); tovan_demo_reply_delay, seconds before the reply (default 1);
-- tovan_demo_service_ca, the CA file that vouches for the fake service's certificate (no
-- recording without it); tovan_demo_record_timeout, seconds (default 5).

local st = require "util.stanza";
local jid = require "util.jid";
local http = require "net.http";
local json = require "util.json";
local async = require "util.async";
local promise = require "util.promise";
local time_now = require "util.time".now;

local poster_pattern = module:get_option_string("tovan_demo_posters", "^poster%d+$");
local reply_delay = module:get_option_number("tovan_demo_reply_delay", 1);
local service_ca = module:get_option_path("tovan_demo_service_ca");
local record_timeout = module:get_option_number("tovan_demo_record_timeout", 5);

-- Where the chat log is, as the fake service said: kept in the server's storage (its data
-- folder, the demo's own) and read back when the server starts again.
local recorder_store = module:open_store("tovan_demo");
local recorder = recorder_store:get("chat-log"); -- { url = ..., key = ... } once told
if recorder and (type(recorder.url) ~= "string" or type(recorder.key) ~= "string") then
	recorder = nil;
end
if recorder then
	module:log("info", "live chat messages go to the chat log at %s (kept from before)",
		tostring(recorder.url));
end

module:hook("tovan-demo/chat-log", function (event)
	-- Only a service on this machine: the members' messages never leave it.
	if type(event.url) ~= "string" or not event.url:match("^https://localhost:%d+/")
		or type(event.key) ~= "string" or event.key == "" or not service_ca then
		module:log("warn", "chat log at %s refused (no CA file, or not on this machine)",
			tostring(event.url));
		return false;
	end
	recorder = { url = event.url, key = event.key };
	local kept, err = recorder_store:set("chat-log", recorder);
	if not kept then
		module:log("warn", "the chat log's address is not kept for a restart: %s", tostring(err));
	end
	module:log("info", "live chat messages go to the chat log at %s", recorder.url);
	return true;
end);

-- Hands one message to the chat log. The promise settles within the time-out, whatever the log
-- does, and never fails: a message is delivered even when its recording failed.
local function record(sender, receiver, body)
	local sent = http.request(recorder.url, {
		method = "POST";
		body = json.encode({ sender = sender, receiver = receiver, content = body,
			createDate = math.floor(time_now() * 1000) });
		headers = { ["Content-Type"] = "application/json", ["X-Tovan-Demo-Key"] = recorder.key };
		sslctx = { mode = "client", protocol = "sslv23", options = { "no_sslv2", "no_sslv3" },
			verify = "peer", cafile = service_ca };
	}):next(function (response)
		if response.code ~= 200 then
			return promise.reject("HTTP status " .. tostring(response.code));
		end
		module:log("debug", "chat log took %s -> %s", sender, receiver);
	end);
	local late = promise.new(function (_, reject)
		module:add_timer(record_timeout, function ()
			reject("no answer within " .. record_timeout .. " s");
		end);
	end);
	return promise.race({ sent, late }):catch(function (err)
		module:log("warn", "chat log did not take %s -> %s: %s", sender, receiver, tostring(err));
	end);
end

-- A member's chat message, from his own client, is recorded before it goes on. The sender's
-- session waits meanwhile (its stanzas keep their order); other sessions go on.
local function on_member_message(event)
	if not recorder then return; end
	local stanza, origin = event.stanza, event.origin;
	local kind = stanza.attr.type or "normal";
	if kind ~= "chat" and kind ~= "normal" then return; end
	local body = stanza:get_child_text("body");
	if not body or body == "" then return; end
	local receiver, host = jid.split(stanza.attr.to);
	local sender = origin.username;
	if not receiver or host ~= module.host or not sender or sender == receiver then return; end
	local recorded = record(sender, receiver, body);
	if async.ready() then
		async.wait_for(recorded);
	end
end

module:hook("pre-message/bare", on_member_message);
module:hook("pre-message/full", on_member_message);

local replies = {
	"您好，信息还有效，货在仓库，随时可以看货。请问您要多少方？（演示自动回复）",
	"在的，车还没走，价格可以商量，方便的话留个电话。（演示自动回复）",
	"您好，这条还没成交，明天上午可以装车，您从哪里发？（演示自动回复）",
};

local answered = {}; -- "member|poster" -> true once answered

local function reply_text(poster)
	local number = tonumber(poster:match("%d+")) or 0;
	return replies[number % #replies + 1];
end

-- The poster (bare address) a presence or message is for, when he is a demo poster who is not
-- online himself.
local function idle_poster(to)
	local poster, host = jid.split(to);
	if not poster or host ~= module.host or not poster:match(poster_pattern) then return nil; end
	local poster_jid = jid.bare(to);
	local sessions = prosody.bare_sessions[poster_jid];
	if sessions and next(sessions.sessions or {}) then return nil; end
	return poster_jid;
end

local function on_message(event)
	local stanza = event.stanza;
	local kind = stanza.attr.type or "normal";
	if kind ~= "chat" and kind ~= "normal" then return; end
	local body = stanza:get_child_text("body");
	if not body or body == "" then return; end

	local poster_jid = idle_poster(stanza.attr.to); -- nil: not a poster, or he answers himself
	if not poster_jid then return; end

	local member = stanza.attr.from;
	if not member then return true; end
	local key = jid.bare(member) .. "|" .. poster_jid;
	if not answered[key] then
		answered[key] = true;
		module:log("info", "%s answers %s", poster_jid, jid.bare(member));
		module:add_timer(reply_delay, function()
			local reply = st.message({ from = poster_jid, to = member, type = "chat",
				id = "tovan-demo-" .. tostring(os.time()) });
			local text = reply_text(jid.split(poster_jid));
			reply:tag("body"):text(text):up();
			local function deliver()
				prosody.core_post_stanza(prosody.hosts[module.host], reply);
			end
			if recorder then
				record(jid.split(poster_jid), jid.split(member), text):finally(deliver);
			else
				deliver();
			end
		end);
	end
	return true; -- delivered to the poster's (demo) desk: no error back to the sender
end

local function on_presence(event)
	local stanza = event.stanza;
	local kind = stanza.attr.type;
	if kind ~= "subscribe" and kind ~= "probe" then return; end
	local poster_jid = idle_poster(stanza.attr.to);
	local member = stanza.attr.from;
	if not poster_jid or not member then return; end
	local host = prosody.hosts[module.host];
	if kind == "subscribe" then
		prosody.core_post_stanza(host, st.presence({ from = poster_jid, to = jid.bare(member),
			type = "subscribed" }));
	end
	prosody.core_post_stanza(host, st.presence({ from = poster_jid .. "/desk", to = member }));
	return true;
end

module:hook("presence/bare", on_presence, 10);
module:hook("message/bare", on_message, 10);
module:hook("message/full", on_message, 10);
