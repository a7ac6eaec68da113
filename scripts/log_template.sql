-- The empty event-log database: the template log.BAK that repairs a day file.
-- Text sizes are counted in characters.
CREATE TABLE history (
    "Date And Time" DATETIME,
    "messageID"     INTEGER,
    "event"         VARCHAR(100),
    "Comments"      VARCHAR(50)
);
